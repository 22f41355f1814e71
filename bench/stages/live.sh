# live_section: live mode on a site of 1,000 files (runtime/benches/live.rs):
# a look at the disk, a file saved to a server on loopback sending its new
# bytes, and one request through the live responder against the embedded one.
live_section() {
  log "measuring live mode"
  echo
  echo "### Live mode"
  echo
  echo "Load average at the start: $(cut -d' ' -f1 /proc/loadavg)."
  echo
  (cd "$repo" && cargo bench --offline -q -p trove --bench live --features live,respond 2>/dev/null)
}
