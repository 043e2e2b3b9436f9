#!/usr/bin/env python3
"""Patient listing latency while a regeneration runs in the same process as the server.

    listing_during_regeneration.py BENCH_PROGRAM SOURCE_FOLDER PORT PLUGIN_FOLDER USER_ID [WORK_THREADS]

Starts BENCH_PROGRAM (quorvel_regeneration_bench: the server and the regeneration service in one process),
lists the user's patients from one keep-alive connection every 20 ms (a device that pages through its
patients) for a few seconds before the run, then during a whole run of thumbnails and previews, and prints
the latency distribution of both, with the run's time.
"""
import http.client
import statistics
import subprocess
import sys
import threading
import time

PAUSE = 0.02  # between two listings
BASELINE = 3.0  # seconds of listings before the run


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def describe(name, latencies):
    if not latencies:
        return f"{name}: no listing"
    ms = [value * 1000 for value in latencies]
    return (f"{name}: {len(ms)} listings, p50 {percentile(ms, 0.50):.1f} ms, p99 {percentile(ms, 0.99):.1f} ms, "
            f"max {max(ms):.1f} ms, mean {statistics.mean(ms):.1f} ms")


def main():
    program, source, port, plugins, user = sys.argv[1:6]
    server = subprocess.Popen([program, source, port, plugins] + sys.argv[6:7], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    if server.stdout.readline().strip() != "ready":
        sys.exit("the bench program did not start")
    done = []

    def wait_for_end():
        for line in server.stdout:
            if line.startswith("done"):
                done.append(line.split())
                return

    connection = http.client.HTTPConnection("127.0.0.1", int(port), timeout=30)
    path = f"/api/users/{user}/patients"

    def list_once():
        start = time.perf_counter()
        connection.request("GET", path)
        response = connection.getresponse()
        response.read()
        if response.status != 200:
            sys.exit(f"GET {path}: {response.status}")
        return time.perf_counter() - start

    for _ in range(20):  # warm-up
        list_once()
    baseline = []
    until = time.monotonic() + BASELINE
    while time.monotonic() < until:
        baseline.append(list_once())
        time.sleep(PAUSE)

    watcher = threading.Thread(target=wait_for_end)
    watcher.start()
    server.stdin.write("run\n")
    server.stdin.flush()
    during = []
    while not done:
        during.append(list_once())
        time.sleep(PAUSE)
    watcher.join()
    server.stdin.close()
    server.wait()

    processed, failed, milliseconds = done[0][1], done[0][2], int(done[0][3])
    print(describe("listing before the run", baseline))
    print(describe("listing during the run", during))
    print(f"run: {processed} photos ({failed} failed) in {milliseconds} ms")


if __name__ == "__main__":
    main()
