#!/bin/bash
# One step of the browser tests (tests/web/CMakeLists.txt):
#   web-test.sh build|intro|play|gate|pause|mute|layout|touch|pad|replay|viewer|share|offline|worker|portal WEB_DIR MAKE_ASSETS BLUEKNIGHT_SIM
# build: the site into WEB_DIR/site. The others: browser_test.js CASE.
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail
step=${1:?usage: web-test.sh build|intro|play|gate|pause|mute|layout|touch|pad|replay|viewer|share|offline|worker|portal WEB_DIR MAKE_ASSETS BLUEKNIGHT_SIM}
web=${2:?}
make_assets=${3:?}
sim=${4:?}
root=$(cd "$(dirname "$0")/../.." && pwd)

missing() {
  echo "web-test: $1 is missing (tools/install-deps.sh --web installs it)" >&2
  [[ "${CI:-}" == true ]] && exit 1
  exit 77
}
for tool in emcc chromium node python3; do command -v $tool >/dev/null || missing $tool; done
modules=$root/build-web/npm/node_modules
[[ -d "$modules/puppeteer-core" ]] || missing "puppeteer-core (in build-web/npm)"

if [[ "$step" == build ]]; then
  BK_WEB_OUT=$web BK_DIST_OUT=$web BK_MAKE_ASSETS=$make_assets exec bash "$root/tools/build-web.sh" --no-deps
fi
[[ -f "$web/site/index.html" ]] || { echo "web-test: no site in $web/site (the web_site test)" >&2; exit 1; }
NODE_PATH=$modules exec node "$root/tests/web/browser_test.js" "$step" --site "$web/site" \
  --sim "$sim" --assets "$web/assets" --work "$web/work-$step"
