#!/usr/bin/env bash
# Runs one fuzz target for a while from its seeds, without writing into them.
#   run_fuzz_target.sh TARGET SECONDS SEEDS SCRATCH [LIBFUZZER OPTIONS...]
set -euo pipefail
target="$1" seconds="$2" seeds="$3" scratch="$4"
shift 4
mkdir -p "$scratch"
# New inputs go to the scratch corpus (the first folder); a failing input is written there too, named
# crash-*, leak-*, timeout-* or oom-*: copy it into the seeds to keep it as a regression case.
exec "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
  -artifact_prefix="$scratch/" "$@" "$scratch" "$seeds"
