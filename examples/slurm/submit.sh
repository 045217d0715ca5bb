#!/bin/bash
# Submits a library to Slurm: a job array of TASKS tasks (default 4) of CPUS cores each
# (default 2), each minimising its shard, and the merge step after them (afterok: it runs
# only when every task ended well). Prints the two job ids.
#   examples/slurm/submit.sh INPUT [OUTPUT.sdf]   (run in the workspace folder)
# TASKS, CPUS, PARTS and PCHOST come from the environment; extra sbatch options from
# SBATCH_EXTRA (e.g. "--partition=short").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 INPUT [OUTPUT.sdf]" >&2; exit 2; }
export INPUT=$1 OUTPUT=${2:-minimised.sdf}
export PARTS=${PARTS:-parts} PCHOST=${PCHOST:-pchost}
tasks=${TASKS:-4}
cpus=${CPUS:-2}
# shellcheck disable=SC2086
array=$(sbatch --parsable --export=ALL --array=0-$((tasks - 1)) --cpus-per-task="$cpus" \
  ${SBATCH_EXTRA:-} "$here/batch-array.sh")
array=${array%%;*}
# shellcheck disable=SC2086
merge=$(sbatch --parsable --export=ALL --dependency=afterok:"$array" ${SBATCH_EXTRA:-} \
  "$here/merge.sh")
echo "array $array"
echo "merge ${merge%%;*}"
