#!/usr/bin/env bash
# wall_check.sh CMAKE BUILD_DIR NAME:HEADER...
# For each case, wall_NAME_blocked must fail on HEADER not being found and
# wall_NAME_allowed must build.
set -u
cmake=$1 build=$2
shift 2
failed=0 passed=0
for c in "$@"; do
  name=${c%%:*} header=${c#*:}
  out=$("$cmake" --build "$build" --target "wall_${name}_blocked" 2>&1)
  if [ $? -eq 0 ]; then
    echo "FAIL $name: $header compiled for a target that does not declare its module"
    failed=$((failed + 1))
    continue
  fi
  if ! grep -q "${header}: No such file or directory" <<<"$out"; then
    echo "FAIL $name: the blocked build failed for another reason:"
    echo "$out" | tail -20
    failed=$((failed + 1))
    continue
  fi
  if ! out=$("$cmake" --build "$build" --target "wall_${name}_allowed" 2>&1); then
    echo "FAIL $name: $header does not build even for a target that declares it:"
    echo "$out" | tail -20
    failed=$((failed + 1))
    continue
  fi
  echo "ok   $name: $header is behind the wall"
  passed=$((passed + 1))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
