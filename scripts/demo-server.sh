# Sourced by the demo scripts: nginx serving a package folder on a free port of 127.0.0.1,
# and the clean-up of every process the demo starts.
# demo_server_start PACKAGES LOG   serves PACKAGES at $base (http://127.0.0.1:PORT/plugins),
#                                  the access log in LOG
# demo_started PID                 ends PID when the script ends
# demo_display                     starts Xvfb when there is no display (the demo's hand
#                                  then drives the program)
# demo_run WORK SHOT ERRORS CMD... runs the program CMD...
# The caller's EXIT trap must run demo_cleanup. Sourced from the repository folder.

demo_root=$PWD
demo_driven=0
demo_temp=$(mktemp -d)
demo_pids=()
demo_started() { demo_pids+=("$1"); }
demo_cleanup() {
  for pid in "${demo_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${demo_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$demo_temp"
}

demo_server_start() {
  local packages=$1 access_log=$2 port nginx
  # nginx: one process with its own configuration.
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$demo_temp/nginx"
  cat > "$demo_temp/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $demo_temp/nginx/nginx.pid;
error_log $demo_temp/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $access_log;
  client_body_temp_path $demo_temp/nginx; proxy_temp_path $demo_temp/nginx; fastcgi_temp_path $demo_temp/nginx;
  uwsgi_temp_path $demo_temp/nginx; scgi_temp_path $demo_temp/nginx;
  types { text/plain ini; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    location /plugins/ { alias $packages/; }
  }
}
EOF
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  "$nginx" -p "$demo_temp/nginx" -e "$demo_temp/nginx/error.log" -c "$demo_temp/nginx/nginx.conf" &
  demo_started $!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  base=http://127.0.0.1:$port/plugins
  echo "serving $packages at $base"
}

demo_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  demo_driven=1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$demo_temp/display" 2>/dev/null &
  demo_started $!
  for _ in $(seq 100); do [ -s "$demo_temp/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -n 1 "$demo_temp/display")
}

# With a display the window is the user's. On the demo's own Xvfb the hand ticks every
# row, presses start, takes the proposed install root, waits until the run log (in the
# Linux folder WORK) has every plug-in's outcome, saves SHOT and closes the window; the
# program's standard error goes to ERRORS.
demo_run() {
  local work=$1 shot=$2 errors=$3 app
  shift 3
  if [ "$demo_driven" -eq 0 ]; then
    echo "starting: $*"
    "$@" || true
    return 0
  fi
  echo "no display: running under Xvfb on $DISPLAY; starting: $*"
  "$@" 2>"$errors" &
  app=$!
  python3 "$demo_root/tests/e2e/e2e.py" drive-demo --work "$work" \
    --keys office,wizard,erweima,identifydog,quillo --screenshot "$shot" || { kill "$app"; return 1; }
  wait "$app"
  echo "screenshot: $shot"
}
