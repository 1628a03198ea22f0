#!/usr/bin/env bash
# Builds one libFuzzer harness with clang (once; again only when a source
# under the watched directories changed) and runs it for a few seconds.
# Exit 77 (ctest: skipped) when clang or its fuzzer runtime is absent.
#
# run_fuzzer.sh NAME OUT_DIR SECONDS CLANGXX SOURCE_ROOT "SOURCES" "LIBS" "WATCH_DIRS" ["SEED_DIRS"]
# A directory among SOURCES stands for every .cpp in it. SEED_DIRS (from the
# source root, e.g. shipped assets) are read as corpus, never written.
set -euo pipefail
name=$1 out=$2 seconds=$3 cxx=$4 root=$5
read -r -a listed <<<"$6"
read -r -a libs <<<"$7"
read -r -a watch <<<"$8"
read -r -a seed_dirs <<<"${9:-}"
sources=()
for s in "${listed[@]}"; do
  if [ -d "$root/$s" ]; then
    for f in "$root/$s"/*.cpp; do sources+=("${f#"$root"/}"); done
  else
    sources+=("$s")
  fi
done

if [ -z "$cxx" ] || ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz $name: skipped, clang++-14 is not installed (apt-get install clang-14 libclang-rt-14-dev)"
  exit 77
fi
runtime="$("$cxx" -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a"
if [ ! -f "$runtime" ]; then
  echo "fuzz $name: skipped, the libFuzzer runtime is missing ($runtime; apt-get install libclang-rt-14-dev)"
  exit 77
fi

mkdir -p "$out/obj-$name" "$out/corpus-$name"
bin="$out/fuzz_$name"
stale=0
if [ ! -x "$bin" ]; then
  stale=1
else
  for d in "${watch[@]}"; do
    if [ -n "$(find "$root/$d" -newer "$bin" -type f -print -quit 2>/dev/null)" ]; then stale=1; fi
  done
fi

if [ "$stale" = 1 ]; then
  launcher=""
  command -v ccache >/dev/null 2>&1 && launcher=ccache
  flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
         -DGLM_FORCE_LEFT_HANDED -DGLM_FORCE_DEPTH_ZERO_TO_ONE -DGLM_ENABLE_EXPERIMENTAL -I"$root")
  compile() {
    local src=$1 obj=$2
    if ! $launcher "$cxx" "${flags[@]}" -c "$root/$src" -o "$obj" 2>"$obj.log"; then
      # clang 14 cannot give some coroutine code coverage and UBSan at once
      # ("Cannot represent a difference across sections"): that file is built
      # without coverage, still sanitized.
      grep -q "Cannot represent a difference across sections" "$obj.log" || { cat "$obj.log" >&2; return 1; }
      $launcher "$cxx" "${flags[@]/-fsanitize=fuzzer-no-link,/-fsanitize=}" -c "$root/$src" -o "$obj" || return 1
    fi
    touch "$obj.ok"
  }
  jobs_max="${WYRM_FUZZ_JOBS:-2}"
  objs=()
  for s in "${sources[@]}"; do
    o="$out/obj-$name/$(echo "$s" | tr '/' '_').o"
    rm -f "$o.ok"
    compile "$s" "$o" &
    objs+=("$o")
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  done
  wait
  for o in "${objs[@]}"; do
    [ -f "$o.ok" ] || { echo "fuzz $name: compiling failed (see $o.log)" >&2; exit 1; }
  done
  "$cxx" -fsanitize=fuzzer,address,undefined "${objs[@]}" -o "$bin.tmp" "${libs[@]}"
  mv "$bin.tmp" "$bin"
fi

seeds=()
[ -d "$root/tests/fuzz/corpus/$name" ] && seeds+=("$root/tests/fuzz/corpus/$name")
for d in "${seed_dirs[@]}"; do seeds+=("$root/$d"); done
export WYRM_FUZZ_ASSETS="$root/assets"
exec "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "$out/corpus-$name" "${seeds[@]}"
