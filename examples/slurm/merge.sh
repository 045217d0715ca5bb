#!/bin/bash
# The merge step: the parts of every task of the array, in input order, into OUTPUT,
# and their logs into one. submit.sh submits it to start when every task has ended well.
#   OUTPUT  the merged file (default: minimised.sdf); PARTS, PCHOST as batch-array.sh
#SBATCH --job-name=pchost-merge
#SBATCH --output=slurm-%j.out
set -euo pipefail
parts=${PARTS:-parts}
pchost=${PCHOST:-pchost}
out=${OUTPUT:-minimised.sdf}
shopt -s nullglob
files=("$parts"/part-*.sdf)
[ ${#files[@]} -gt 0 ] || { echo "merge: no parts in $parts" >&2; exit 1; }
"$pchost" batch-merge "$out" "${files[@]}"
logs=("$parts"/part-*.tsv)
if [ ${#logs[@]} -gt 0 ]; then
  { head -n 1 "${logs[0]}"; for l in "${logs[@]}"; do tail -n +2 "$l"; done | sort -n; } \
    > "${out%.sdf}.tsv"
fi
