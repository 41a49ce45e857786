#!/usr/bin/env bash
# Builds the release preset (no sanitizers, build/release) and runs every
# benchmark: the identification run on the small, large and stress keys, then
# the record list on a key of one million links, then the two best-question
# rules (questions needed on the real DELTA data sets, and their cost), then one
# wrong answer with the tolerance of mismatches on the DELTA data sets. Takes a few
# minutes; the first run also generates the keys (cached in build/release/bench/).
# Arguments go to run_bench (e.g. --keys=small,large).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target run_bench run_peak_memory record_list_bench list_windows_bench \
  rule_table rule_cost wrong_answer_bench
build/release/bench/run_bench "$@"
build/release/bench/record_list_bench
build/release/bench/list_windows_bench
build/release/bench/rule_table --generated
build/release/bench/rule_cost
build/release/bench/wrong_answer_bench --every
