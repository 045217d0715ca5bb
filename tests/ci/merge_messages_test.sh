#!/usr/bin/env bash
# .ci/merge-messages and the commit-msg hook in a repository of their own: merges whose
# message only names a branch are listed and fail the check, merges that say what they
# bring pass, and the hook refuses the first kind at `git merge` while taking the second.
#   merge_messages_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q -b main repo
cd repo
git config user.email test@example.invalid
git config user.name test
mkdir .ci .githooks
cp "$src/.ci/merge-messages" .ci/
cp "$src/.githooks/commit-msg" .githooks/
fail() { echo "FAIL: $*"; exit 1; }

n=0
# A side branch with one commit, merged into main with the message (no hook yet).
merge_with() {
  n=$((n + 1))
  git checkout -q -b "side$n" main
  echo "$n" > "f$n"; git add "f$n"; git commit -q -m "side $n"
  git checkout -q main
  echo "$n" > "m$n"; git add "m$n"; git commit -q -m "main $n"
  git merge -q --no-ff "side$n" -m "$1" >/dev/null
}
git add .ci .githooks; git commit -q -m start

# Messages that say what they bring pass.
merge_with "Brings in the option parser and the kernel split"
merge_with "Merge main into issue-11: the fuzz inputs hold the tables' input too"
merge_with "Merge the minimiser"
out=$(.ci/merge-messages) || fail "good messages refused: $out"

# Each message that names only a branch is listed, and the check fails.
bad=("Merge branch 'side9'" "Merge branch 'main' into perf-9" "Merge main" "Merge main into issue-12"
     "Merge remote-tracking branch 'origin/main'" "Merge commit '0123abc'")
for m in "${bad[@]}"; do merge_with "$m"; done
if out=$(.ci/merge-messages); then fail "branch-only messages passed"; fi
for m in "${bad[@]}"; do
  grep -qF "names a branch, not what it brings: '$m'" <<<"$out" || fail "not listed: $m"
done
[ "$(grep -c 'names a branch' <<<"$out")" -eq "${#bad[@]}" ] || fail "more listed than the bad ones: $out"

# The hook: a branch-only merge is refused and not made; one that says what it brings is
# made; a commit that is no merge is never checked.
git config core.hooksPath .githooks
git checkout -q -b hooked main
echo h > h; git add h; git commit -q -m "Merge main"  # no merge: not checked
git checkout -q main
echo x > x; git add x; git commit -q -m "main x"
before=$(git rev-parse HEAD)
if git merge -q --no-ff hooked -m "Merge branch 'hooked'" 2>err; then fail "hook let a branch-only merge through"; fi
grep -q "names a branch, not what it brings" err || fail "hook said: $(cat err)"
git merge --abort 2>/dev/null || true
[ "$(git rev-parse HEAD)" = "$before" ] || fail "a refused merge was made"
git merge -q --no-ff hooked -m "Brings in the hooked file" 2>err || fail "hook refused a good merge: $(cat err)"
echo "ok"
