# Sourced by the benches that serve a site with an nginx of their own.
#
# nginx_start DIR LINES: writes DIR/nginx.conf with what every bench's
# server shares (two workers, no access log, its files under DIR) and
# LINES (the servers, keep-alive) inside http { }, and starts it.
# nginx_stop DIR ends it.
nginx_start() {
    local dir=$1 lines=$2
    mkdir -p "$dir/logs"
    cat > "$dir/nginx.conf" <<CONF
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
events { worker_connections 1024; }
http {
    include /etc/nginx/mime.types;
    access_log off;
    client_body_temp_path $dir/body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fastcgi;
    uwsgi_temp_path $dir/uwsgi;
    scgi_temp_path $dir/scgi;
$lines
}
CONF
    nginx -c "$dir/nginx.conf" -p "$dir" 2>/dev/null
}

nginx_stop() {
    kill "$(cat "$1/nginx.pid" 2>/dev/null)" 2>/dev/null || true
}
