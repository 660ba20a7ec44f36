#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them all; prints each figure as a ratio against its
# baseline measured in the same run. Machines are noisy: run it when the machine is quiet (see
# uptime, printed first) and read the ratios, not the absolute times.
#
# Usage: bench/run.sh [build folder, default build-bench] [rounds, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
rounds=${2:-5}
source scripts/setup.sh
quillot2_install_missing
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUILLOT2_BUILD_BENCH=ON \
  -DQUILLOT2_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j2 --target bench_signature bench_requests bench_posts bench_empty_window \
  bench_program_start bench_post_stall bench_cli bench_answer_memory bench_video_memory bench_wan \
  bench_request_memory
b="$dir/bench"
echo "== $(date -u '+%F %T UTC'), load:$(uptime | sed 's/.*load average://')"

median() {  # JSON of Google Benchmark on stdin; $1 = benchmark name (with its capture, as in
            # BM_Posts_Component/SystemStore), $2 = cpu_time|real_time
  python3 -c '
import json, statistics, sys
def name(run):  # the run name without its settings (iterations:1, real_time, ...)
    return "/".join(p for p in run.split("/") if ":" not in p and not p.endswith("_time"))
runs = [b for b in json.load(sys.stdin)["benchmarks"]
        if name(b["run_name"]) == sys.argv[1] and b.get("run_type") == "iteration"]
print(statistics.median(b[sys.argv[2]] for b in runs))' "$1" "$2"
}

echo "== 1. Signature_v1 with its header / liboauth's oauth_sign_url2 on the same request (CPU time)"
"$b/bench_signature" --benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$dir/signature.json" 2>"$dir/signature.err" || {
  cat "$dir/signature.err" >&2
  exit 1
}
sig=$(median BM_Signature_v1WithHeader cpu_time <"$dir/signature.json")
peer=$(median BM_LibOAuthSignUrl2 cpu_time <"$dir/signature.json")
python3 -c "import sys; s,p=map(float,sys.argv[1:]); print(f'signature {s:.0f} ns, liboauth {p:.0f} ns; RATIO {s/p:.2f} (target <= 0.3)')" "$sig" "$peer"

echo "== 3. 5 MB upload through API 1.1 + tweet, a new client each: component / bare libcurl (wall time)"
"$b/bench_requests" --benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$dir/requests.json" 2>/dev/null
uc=$(median BM_UploadAndTweet_Component real_time <"$dir/requests.json")
un=$(median BM_UploadAndTweet_ComponentNoLog real_time <"$dir/requests.json")
ub=$(median BM_UploadAndTweet_BareCurl real_time <"$dir/requests.json")
python3 -c "
import sys
uc, un, ub = map(float, sys.argv[1:])
print(f'5 MB upload + tweet: component {uc:.0f} ms (log off {un:.0f} ms), bare libcurl {ub:.0f} ms; '
      f'RATIO {uc/ub:.2f} (target <= 1.25); traffic log share {(uc-un)/uc*100:.0f} %')
" "$uc" "$un" "$ub"

echo "== 9. 200 whole posts in one process: component / bare libcurl, same wire rule and kept-alive (wall time)"
"$b/bench_posts" --benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$dir/posts.json" 2>/dev/null
for store in SystemStore OneCertificate; do
  pc=$(median "BM_Posts_Component/$store" real_time <"$dir/posts.json")
  pb=$(median "BM_Posts_Bare/$store" real_time <"$dir/posts.json")
  pk=$(median "BM_Posts_Bare/${store}KeepAlive" real_time <"$dir/posts.json")
  python3 -c "
import sys
s = sys.argv[1]; c, b, k = map(float, sys.argv[2:])
print(f'{s}: component {c:.0f} ms ({c/200:.2f} ms a post), bare libcurl {b:.0f} ms ({b/200:.2f}); '
      f'RATIO {c/b:.2f} (target <= 1.25); kept-alive {k:.0f} ms ({k/200:.2f}), RATIO {c/k:.2f} (report)')
" "$store" "$pc" "$pb" "$pk"
done
pr=$(median "BM_Posts_ComponentRequestOnly/SystemStore" real_time <"$dir/posts.json")
python3 -c "import sys; r=float(sys.argv[1]); print(f'SystemStore, the requests alone on the calling thread (no worker, no hand-off): {r:.0f} ms ({r/200:.2f} ms a post)')" "$pr"

echo "== 10. a post with a 5 MB image, a 15 MB GIF, a 100 MB MP4 video: component / bare libcurl streaming (wall time)"
for m in Image Gif Video; do
  mc=$(median "BM_MediaPost_Component/$m" real_time <"$dir/posts.json")
  mo=$(median "BM_MediaPost_Component/${m}LogOff" real_time <"$dir/posts.json")
  if [ "$m" = Image ]; then bare=BM_ImagePost_Bare; else bare="BM_ChunkedPost_Bare/$m"; fi
  mb=$(median "$bare" real_time <"$dir/posts.json")
  cc=$(median "BM_MediaPost_Component/$m" cpu_ms <"$dir/posts.json")
  co=$(median "BM_MediaPost_Component/${m}LogOff" cpu_ms <"$dir/posts.json")
  cb=$(median "$bare" cpu_ms <"$dir/posts.json")
  target=1.25; [ "$m" = Video ] && target=1.10
  python3 -c "
import sys
m = sys.argv[1]; t = sys.argv[2]; c, o, b, cc, co, cb = map(float, sys.argv[3:])
print(f'{m} post: component {c:.0f} ms (traffic log off {o:.0f} ms), bare libcurl {b:.0f} ms; '
      f'RATIO {c/b:.2f} (target <= {t}), log off {o/b:.2f}; process CPU {cc:.0f} / {co:.0f} / {cb:.0f} ms, '
      f'ratio {cc/cb:.2f}, log off {co/cb:.2f}')
" "$m" "$target" "$mc" "$mo" "$mb" "$cc" "$co" "$cb"
done
md=$(median "BM_ChunkedPost_Bare/VideoDigest" real_time <"$dir/posts.json")
python3 -c "
import sys
c, d = map(float, sys.argv[1:])
print(f'Video post against bare libcurl that also takes the SHA-256 of the media, as the traffic log does: '
      f'{d:.0f} ms; RATIO {c/d:.2f} (report)')
" "$(median "BM_MediaPost_Component/Video" real_time <"$dir/posts.json")" "$md"

echo "== 12. a post of four 2 MiB images (PNG, JPEG, WEBP, PNG), an alt text and a reply: component / bare libcurl (wall time)"
fc=$(median "BM_FourPhotoPost_Component/LogOn" real_time <"$dir/posts.json")
fo=$(median "BM_FourPhotoPost_Component/LogOff" real_time <"$dir/posts.json")
fb=$(median "BM_FourPhotoPost_Bare" real_time <"$dir/posts.json")
cc=$(median "BM_FourPhotoPost_Component/LogOn" cpu_ms <"$dir/posts.json")
co=$(median "BM_FourPhotoPost_Component/LogOff" cpu_ms <"$dir/posts.json")
cb=$(median "BM_FourPhotoPost_Bare" cpu_ms <"$dir/posts.json")
python3 -c "
import sys
c, o, b, cc, co, cb = map(float, sys.argv[1:])
print(f'four images: component {c:.0f} ms (traffic log off {o:.0f} ms), bare libcurl {b:.0f} ms; '
      f'RATIO {c/b:.2f} (target <= 1.10), log off {o/b:.2f}; process CPU {cc:.0f} / {co:.0f} / {cb:.0f} ms, '
      f'ratio {cc/cb:.2f}, log off {co/cb:.2f}')
" "$fc" "$fo" "$fb" "$cc" "$co" "$cb"
fd=$(median "BM_FourPhotoPost_BareDigest" real_time <"$dir/posts.json")
python3 -c "
import sys
c, d = map(float, sys.argv[1:])
print(f'four images against bare libcurl that also takes the SHA-256 of the media: {d:.0f} ms; '
      f'RATIO {c/d:.2f} (report)')
" "$fc" "$fd"

echo "== 11. peak resident memory of a post with a 100 MB MP4 video (the post's own process) and its traffic log"
"$b/bench_video_memory" | awk '{ print } $1 == "video-post" { printf "peak %.1f MB (target <= 64 MB); HttpLog.txt %.0f KB (target < 1024 KB)\n", $3, $7 / 1024 }'

echo "== 4. TQuillot2Demo's start-up / a Qt window with one line of text; its memory / an empty Qt window"
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- python3 bench/startup.py "$(pwd)/$b/bench_empty_window" \
  "$(pwd)/$b/bench_program_start" "$rounds"

echo "== 5. longest main-thread stall during a post of a 5 MB image against a slow fake"
for i in $(seq "$rounds"); do "$b/bench_post_stall"; done | awk '
  { v[$1] = $2 }
  $1 == "idle_stall_ms" {
    printf "post %d ms, result ok %d, longest stall %.1f ms (idle loop as long: %.1f ms)\n",
           v["post_ms"], v["result_ok"], v["stall_ms"], v["idle_stall_ms"]
    if (v["stall_ms"] > w) w = v["stall_ms"]
    if (v["idle_stall_ms"] > wi) wi = v["idle_stall_ms"]
  }
  END { printf "WORST stall during a post %.1f ms (target <= 50); worst of the idle loop %.1f ms\n", w, wi }'

echo "== 6. tquillot2 status / true; one cold tquillot2 post / curl, same request; a thread of 10; resident memory (report)"
"$b/bench_cli" $((rounds * 10)) | awk '
  { v[$1] = $2 }
  END {
    printf "status %.2f ms, true %.2f ms; RATIO %.2f (no target)\n", v["status_ms"], v["true_ms"], v["status_ms"] / v["true_ms"]
    printf "cold post %.1f ms, curl %.1f ms (system-size trust store); RATIO %.2f (target <= 1.15)\n",
           v["post_ms"], v["curl_post_ms"], v["post_ms"] / v["curl_post_ms"]
    printf "tquillot2 thread of 10 posts, whole process: %.1f ms (target < 150 ms); beyond what status takes: %.1f ms\n",
           v["thread10_ms"], v["thread10_ms"] - v["status_ms"]
    printf "peak resident memory: post %.1f MB, status %.1f MB\n", v["post_rss_kb"] / 1024, v["status_rss_kb"] / 1024
  }'

echo "== 8. peak resident memory of a post whose answer is past the 16 MiB bound (one process a case)"
for c in short plain-50mb gzip-bomb; do "$b/bench_answer_memory" "$c"; done | awk '
  { print; if ($1 != "short" && $3 > w) w = $3 }
  END { printf "WORST peak %.1f MB (target < 256 MB)\n", w }'

echo "== 8b. peak resident memory of an answer just under the 16 MiB bound, taken in whole"
for c in under-bound under-bound-lines under-bound-malformed under-bound-v1; do
  "$b/bench_answer_memory" "$c"
done | awk '
  { print; if ($3 > w) w = $3 }
  END { printf "WORST peak %.1f MB (target < 100 MB)\n", w }'

echo "== 13. across an emulated WAN: a post of four 2 MiB images, of a 100 MB video, a thread of 10: component / bare libcurl keeping one connection a post (wall time)"
# The video takes some 45 s a side at 20 Mbit/s: it runs once, the others three times (medians).
"$b/bench_wan" 3 1 | awk '
  $1 == "wan" {
    r = $4 / $5
    printf "%s %s: component %.0f ms (%d connection(s)), bare libcurl %.0f ms (%d); RATIO %.2f (target <= 1.10)\n",
           $2, $3, $4, $6, $5, $7, r
    if (r > w) w = r
  }
  END { printf "WORST ratio %.2f (target <= 1.10)\n", w }'

echo "== 14. resident memory of one client over 10,000 requests"
"$b/bench_request_memory" 10000
