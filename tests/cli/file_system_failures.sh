#!/usr/bin/env bash
# Failures that need a real file system: a read-only folder, a full disk and
# a write-protected target. Mounts are made in a private mount namespace;
# protection is checked as an unprivileged user, since root ignores modes.
# Exit 77 (skipped) where the machine does not allow mounts.
set -euo pipefail
cli=$1
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "skipped: needs root and mount namespaces"
  exit 77
fi
if [ "${RPK_IN_NAMESPACE:-}" != 1 ]; then
  RPK_IN_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi

work=$(mktemp -d)
trap 'umount -q "$work"/ro "$work"/small 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"

# A folder mounted read-only: the target cannot be created, an old one stays.
mkdir -p "$work/ro" "$work/src"
printf 'x\r\n' > "$work/ro/new.rpk"
printf 'x\r\n' > "$work/ro/old.rpk"
printf 'old' > "$work/ro/old.kvd"
mount --bind "$work/ro" "$work/ro"
mount -o remount,bind,ro "$work/ro"
for name in new old; do
  code=0; err=$("$cli" "$work/ro/$name.rpk" 2>&1) || code=$?
  check "read-only folder ($name): exit code" 1 "$code"
  check "read-only folder ($name): message" \
    "rpk2kvd-cli: $work/ro/$name.rpk: ファイル \"$work/ro/$name.kvd\" を作成できません。Read-only file system" "$err"
done
check "read-only folder: old target kept" old "$(cat "$work/ro/old.kvd")"
check "read-only folder: nothing new" "new.rpk old.kvd old.rpk" "$(ls "$work/ro" | tr '\n' ' ' | sed 's/ $//')"

# A full disk: the old target stays as it was and no temporary file is left.
mkdir -p "$work/small"
mount -t tmpfs -o size=64k tmpfs "$work/small"
printf 'old' > "$work/small/big.kvd"
head -c 300000 /dev/zero | tr '\0' 'a' | fold -w 70 > "$work/src/big.rpk"
code=0; err=$("$cli" -o "$work/small/big.kvd" "$work/src/big.rpk" 2>&1) || code=$?
check "full disk: exit code" 1 "$code"
check "full disk: message" "rpk2kvd-cli: $work/src/big.rpk: ストリームへの書き込みエラー" "$err"
check "full disk: old target kept" old "$(cat "$work/small/big.kvd")"
check "full disk: no temporary file" "big.kvd" "$(ls "$work/small")"

# A write-protected target in a writable folder: the run must not replace it.
mkdir -p "$work/shared"
chmod 0777 "$work" "$work/shared"
printf 'x\r\n' > "$work/shared/p.rpk"
printf 'old' > "$work/shared/p.kvd"
chmod 0644 "$work/shared/p.rpk"
chmod 0444 "$work/shared/p.kvd"
code=0; err=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" "$work/shared/p.rpk" 2>&1) || code=$?
check "write-protected target: exit code" 1 "$code"
check "write-protected target: message" \
  "rpk2kvd-cli: $work/shared/p.rpk: ファイル \"$work/shared/p.kvd\" を作成できません。Permission denied" "$err"
check "write-protected target: kept" old "$(cat "$work/shared/p.kvd")"

# The same user may replace a target it can write; its mode is kept.
chmod 0640 "$work/shared/p.kvd"; chown 65534 "$work/shared/p.kvd"
code=0; setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" "$work/shared/p.rpk" || code=$?
check "writable target: exit code" 0 "$code"
check "writable target: mode kept" 640 "$(stat -c %a "$work/shared/p.kvd")"

finish file-system
