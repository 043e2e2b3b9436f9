#!/usr/bin/env python3
"""Sustained mixed load on a running headless server (started by bench/soak.sh).

    soak.py --port PORT --pid PID --source FOLDER --seconds N --photos FILE...

For N seconds, from loopback, all at once:
  - 2 devices upload real photos one after another (one every UPLOAD_PAUSE seconds), every fifth one
    followed by an edited version of it; once a device has KEEP_PHOTOS photos stored, it fetches its
    oldest one whole, checks it byte for byte and deletes it, so that the patient's library stays the same
    size and memory that grows with it (listings of more and more photos) is not mistaken for a leak;
  - a device lists patients, photos and statistics in a loop;
  - a device fetches thumbnails of the photos stored so far in a loop;
  - 50 WebSockets of the user stay open and receive the events;
  - malformed requests (bad JSON, bad multipart, bad encodings, unknown routes, oversized headers), each of
    which must get its error answer;
  - clients that drop an upload mid-body.
Before and during the load, wrk measures GET /api/status (the unloaded and the loaded rate). The resident
memory of the server is sampled every 10 s. At the end: every photo answered 200 must be stored byte for
byte, every WebSocket must still be open and have received events, and no valid request may have had an
error answer. Exits 1 when any of that fails.
"""
import argparse
import base64
import hashlib
import http.client
import json
import os
import random
import re
import select
import socket
import subprocess
import threading
import time
import uuid

PAUSE = float(os.environ.get("UPLOAD_PAUSE", "0.5"))
KEEP_PHOTOS = int(os.environ.get("KEEP_PHOTOS", "100"))
WEBSOCKETS = 50


class Failures:
    def __init__(self):
        self.lock = threading.Lock()
        self.items = []

    def add(self, text):
        with self.lock:
            self.items.append(text)


def connection(port):
    return http.client.HTTPConnection("127.0.0.1", port, timeout=60)


def request(port, method, path, body=None, headers=None):
    conn = connection(port)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        answer = conn.getresponse()
        return answer.status, answer.read()
    finally:
        conn.close()


def multipart(name, data):
    boundary = uuid.uuid4().hex
    head = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{name}\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n").encode()
    tail = f"\r\n--{boundary}--\r\n".encode()
    return head + data + tail, {"Content-Type": f"multipart/form-data; boundary={boundary}"}


class Soak:
    def __init__(self, args):
        self.port = args.port
        self.pid = args.pid
        self.source = args.source
        self.deadline = time.monotonic() + args.seconds
        self.photos = [(os.path.basename(p), open(p, "rb").read()) for p in args.photos]
        self.failures = Failures()
        self.lock = threading.Lock()
        self.stored = {}  # media id -> sha256 of what was sent (the photo)
        self.counts = {"uploads": 0, "edits": 0, "listings": 0, "thumbnails": 0, "malformed": 0, "dropped": 0,
                       "deleted": 0}
        self.user = "soak"
        self.api = f"/api/users/{self.user}"

    def running(self):
        return time.monotonic() < self.deadline

    def count(self, what):
        with self.lock:
            self.counts[what] += 1

    def setup(self):
        status, _ = request(self.port, "POST", self.api)
        assert status in (200, 201), status
        status, body = request(self.port, "POST", f"{self.api}/patients",
                               json.dumps({"firstName": "Jeanne", "lastName": "Soak"}).encode(),
                               {"Content-Type": "application/json"})
        assert status in (200, 201), (status, body)
        self.patient = json.loads(body)["id"]
        self.medias = f"{self.api}/patients/{self.patient}/medias"

    # ---- devices
    def device(self, number):
        i = 0
        mine = []  # this device's photos still stored, oldest first
        while self.running():
            if len(mine) >= KEEP_PHOTOS:
                self.retire(mine.pop(0))
            name, data = self.photos[(number + i) % len(self.photos)]
            body, headers = multipart(f"d{number}_{i}_{name}", data)
            try:
                status, answer = request(self.port, "POST", self.medias, body, headers)
            except OSError as error:
                self.failures.add(f"upload d{number}_{i}: {error}")
                status = None
            if status == 200:
                media = json.loads(answer)["id"]
                with self.lock:
                    self.stored[media] = hashlib.sha256(data).hexdigest()
                mine.append(media)
                self.count("uploads")
                if i % 5 == 0:
                    edit_name, edit = self.photos[(number + i + 1) % len(self.photos)]
                    body, headers = multipart("edit.jpg", edit)
                    status, answer = request(self.port, "PUT", f"{self.medias}/{media}/edited", body, headers)
                    if status != 200:
                        self.failures.add(f"edit of {media}: {status} {answer[:200]!r}")
                    else:
                        self.count("edits")
            elif status is not None:
                self.failures.add(f"upload d{number}_{i}: {status} {answer[:200]!r}")
            i += 1
            time.sleep(PAUSE)

    # The oldest photo of a device leaves the library: served whole and byte for byte, then deleted.
    def retire(self, media):
        with self.lock:
            digest = self.stored.pop(media)
        status, answer = request(self.port, "GET", f"{self.medias}/{media}/raw")
        if status != 200 or hashlib.sha256(answer).hexdigest() != digest:
            self.failures.add(f"{media} is not served byte for byte: {status}")
        status, answer = request(self.port, "DELETE", f"{self.medias}/{media}")
        if status != 204:
            self.failures.add(f"DELETE {media}: {status} {answer[:200]!r}")
        self.count("deleted")

    def lister(self):
        paths = [f"{self.api}/patients", self.medias, f"{self.api}/stats", f"{self.api}/patients/{self.patient}"]
        while self.running():
            for path in paths:
                status, answer = request(self.port, "GET", path)
                if status != 200:
                    self.failures.add(f"GET {path}: {status} {answer[:200]!r}")
                self.count("listings")
            time.sleep(0.1)

    def thumbnails(self):
        while self.running():
            with self.lock:
                media = random.choice(list(self.stored)) if self.stored else None
            if media is None:
                time.sleep(0.2)
                continue
            status, answer = request(self.port, "GET", f"{self.medias}/{media}/thumbnail")
            with self.lock:
                retired = media not in self.stored  # deleted by its device meanwhile
            if retired and status == 404:
                continue
            if status != 200 or answer[:2] != b"\xff\xd8":
                self.failures.add(f"thumbnail of {media}: {status}")
            self.count("thumbnails")

    # ---- bad input: each gets its clear error answer, and the server keeps serving. A patient body that is
    # not JSON, or whose names are not texts, is answered 500 "Failed to create patient" (the answer the
    # devices know); every other bad request a 4xx.
    def malformed(self):
        json_body = {"Content-Type": "application/json"}
        client_error = range(400, 500)
        cases = [
            ("POST", f"{self.api}/patients", b"{not json", json_body, [500]),
            ("POST", f"{self.api}/patients", b'{"firstName": 12}', json_body, [500]),
            ("POST", f"{self.api}/patients", b'{"firstName": "A"}', json_body, client_error),
            ("POST", self.medias, b"no multipart", {"Content-Type": "multipart/form-data"}, client_error),
            ("POST", self.medias, b"--x\r\nbroken", {"Content-Type": "multipart/form-data; boundary=x"},
             client_error),
            ("GET", f"{self.api}/patients/%zz", None, {}, client_error),
            ("GET", f"{self.medias}/../../etc/passwd/raw", None, {}, client_error),
            ("GET", f"{self.medias}/missing.jpg/thumbnail", None, {}, client_error),
            ("GET", "/api/nothing-here", None, {}, client_error),
            ("GET", "/api/status", None, {"X-Big": "a" * 70000}, client_error),
        ]
        while self.running():
            for method, path, body, headers, expected in cases:
                try:
                    status, _ = request(self.port, method, path, body, headers)
                except (OSError, http.client.HTTPException):
                    # A connection closed at once is an answer to an oversized header only.
                    if "X-Big" not in headers:
                        self.failures.add(f"{method} {path[:60]}: no answer")
                    self.count("malformed")
                    continue
                if status not in expected:
                    self.failures.add(f"malformed {method} {path[:60]} {body!r:.30}: answered {status}")
                self.count("malformed")
            time.sleep(0.2)

    def dropper(self):
        _, data = self.photos[0]
        while self.running():
            body, headers = multipart("dropped.jpg", data * 4)
            head = (f"POST {self.medias} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                    f"Content-Type: {headers['Content-Type']}\r\nContent-Length: {len(body)}\r\n\r\n").encode()
            with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
                s.sendall(head + body[: len(body) // 3])
            self.count("dropped")
            time.sleep(0.5)

    # ---- WebSockets
    def websockets(self, ready):
        sockets = []
        for _ in range(WEBSOCKETS):
            s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
            key = base64.b64encode(os.urandom(16)).decode()
            s.sendall((f"GET /api/ws?userId={self.user} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                       f"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                       "Sec-WebSocket-Version: 13\r\n\r\n").encode())
            head = b""
            while b"\r\n\r\n" not in head:
                head += s.recv(1)
            if b" 101 " not in head.split(b"\r\n")[0]:
                self.failures.add(f"WebSocket refused: {head[:100]!r}")
                continue
            s.setblocking(False)
            sockets.append(s)
        self.ws_events = {s: 0 for s in sockets}
        buffers = {s: b"" for s in sockets}
        closed = set()
        ready.set()
        while self.running() or time.monotonic() < self.deadline + 3:  # the last events arrive
            readable, _, _ = select.select([s for s in sockets if s not in closed], [], [], 0.5)
            for s in readable:
                chunk = s.recv(65536)
                if not chunk:
                    closed.add(s)
                    continue
                buffers[s] += chunk
                while True:
                    frame = parse_frame(buffers[s])
                    if frame is None:
                        break
                    opcode, payload, used = frame
                    buffers[s] = buffers[s][used:]
                    if opcode == 1:
                        self.ws_events[s] += 1
                    elif opcode == 9:
                        s.setblocking(True)
                        s.sendall(masked_frame(10, payload))
                        s.setblocking(False)
                    elif opcode == 8:
                        closed.add(s)
        if closed:
            self.failures.add(f"{len(closed)} of {len(sockets)} WebSockets were closed by the server")
        for s in sockets:
            s.close()

    # ---- memory and rates
    def rss_kb(self):
        with open(f"/proc/{self.pid}/status") as status:
            return int(re.search(r"VmRSS:\s+(\d+)", status.read()).group(1))

    def sampler(self, samples, started):
        while self.running():
            samples.append((time.monotonic() - started, self.rss_kb()))
            time.sleep(10)

    def rate(self, path, seconds=10):
        out = subprocess.run(["wrk", "-t2", "-c4", f"-d{seconds}s", f"http://127.0.0.1:{self.port}{path}"],
                             capture_output=True, text=True, check=True).stdout
        errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
        if errors:
            self.failures.add(f"wrk {path}: {errors.group(1)} error answers")
        return float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))

    def check_stored(self):
        folder = next(os.path.join(root, d) for root, dirs, _ in os.walk(self.source) for d in dirs
                      if d.endswith(f"patient_{self.patient}"))
        bad = 0
        for media, digest in self.stored.items():
            path = os.path.join(folder, "medias", media)
            try:
                with open(path, "rb") as stored:
                    same = hashlib.sha256(stored.read()).hexdigest() == digest
            except OSError:
                same = False
            if not same:
                bad += 1
                self.failures.add(f"{media} is not stored byte for byte")
        return bad


def parse_frame(data):
    if len(data) < 2:
        return None
    opcode = data[0] & 0x0F
    length = data[1] & 0x7F
    offset = 2
    if length == 126:
        if len(data) < 4:
            return None
        length = int.from_bytes(data[2:4], "big")
        offset = 4
    elif length == 127:
        if len(data) < 10:
            return None
        length = int.from_bytes(data[2:10], "big")
        offset = 10
    if len(data) < offset + length:
        return None
    return opcode, data[offset:offset + length], offset + length


def masked_frame(opcode, payload):
    mask = os.urandom(4)
    return bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + bytes(
        b ^ mask[i % 4] for i, b in enumerate(payload))


# Flat after warm-up: the trend of the samples after the first quarter of the run (at least 60 s) stays
# under 0.1 MB a minute (1 MB over ten minutes). The trend is the median of the slopes between every two
# samples (Theil-Sen), so that a single sample caught during a burst of uploads does not count as growth.
def memory_verdict(samples, seconds):
    warm = [(at, kb / 1024) for at, kb in samples if at >= max(60, seconds / 4)]
    if len(warm) < 3:
        return True, "after warm-up: too few samples to judge"
    slopes = sorted((b[1] - a[1]) / (b[0] - a[0]) * 60 for i, a in enumerate(warm) for b in warm[i + 1:])
    slope = slopes[len(slopes) // 2]
    flat = slope < 0.1
    values = [mb for _, mb in warm]
    return flat, (f"after warm-up ({warm[0][0]:.0f} s on): {values[0]:.1f} MB, {min(values):.1f} to "
                  f"{max(values):.1f} MB, trend {slope:+.2f} MB a minute: {'flat' if flat else 'GROWING'}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--seconds", type=int, default=600)
    parser.add_argument("--photos", nargs="+", required=True)
    args = parser.parse_args()
    soak = Soak(args)
    soak.setup()

    unloaded = soak.rate("/api/status")
    print(f"unloaded: GET /api/status {unloaded:.0f} requests/s (wrk, 4 connections, 10 s)", flush=True)

    soak.deadline = time.monotonic() + args.seconds
    started = time.monotonic()
    ready = threading.Event()
    samples = []
    threads = [threading.Thread(target=soak.websockets, args=(ready,))]
    threads[0].start()
    ready.wait(30)
    threads += [threading.Thread(target=soak.device, args=(n,)) for n in range(2)]
    threads += [threading.Thread(target=f) for f in (soak.lister, soak.thumbnails, soak.malformed, soak.dropper)]
    threads += [threading.Thread(target=soak.sampler, args=(samples, started))]
    for thread in threads[1:]:
        thread.start()
    time.sleep(min(args.seconds / 2, 300))
    loaded = soak.rate("/api/status") if soak.running() else float("nan")
    for thread in threads:
        thread.join()
    samples.append((time.monotonic() - started, soak.rss_kb()))

    print("\nresident memory of the server")
    print("     s      MB")
    for at, kb in samples:
        print(f"{at:6.0f}  {kb / 1024:6.1f}")
    flat, verdict = memory_verdict(samples, args.seconds)
    print(verdict)
    if not flat:
        soak.failures.add("resident memory grows after warm-up")

    bad = soak.check_stored()
    events = list(soak.ws_events.values()) or [0]
    if min(events) == 0:
        soak.failures.add("a WebSocket received no event")
    print(f"\n{args.seconds} s of mixed load: " + ", ".join(f"{v} {k}" for k, v in soak.counts.items()))
    print(f"photos checked byte for byte: {soak.counts['deleted']} served before their deletion, "
          f"{len(soak.stored) - bad}/{len(soak.stored)} still stored")
    print(f"WebSockets: {len(soak.ws_events)} open to the end, {min(events)}..{max(events)} events each")
    print(f"GET /api/status: {unloaded:.0f} requests/s unloaded, {loaded:.0f} under the mixed load "
          f"({loaded / unloaded:.2f})")
    if soak.failures.items:
        print(f"\nFAILED: {len(soak.failures.items)} problems, the first ones:")
        for item in soak.failures.items[:20]:
            print("  " + item)
        raise SystemExit(1)
    print("no error answer to a valid request, no lost or torn photo")


if __name__ == "__main__":
    main()
