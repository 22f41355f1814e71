# live_section: live mode on the example site and on a site of 50 MB
# (runtime/benches/live.rs): a look at the disk, what a save costs, the time
# from a file saved (in place, or renamed over) to a server on loopback
# sending its new bytes, medians and worst, and one request through the live
# responder against the embedded one. Each measure is a row of the bench's
# table: a new one is a row more there.
live_section() {
  log "measuring live mode"
  echo
  echo "### Live mode"
  echo
  echo "Load average at the start: $(cut -d' ' -f1 /proc/loadavg)."
  echo
  (cd "$repo" && cargo bench --offline -q -p trove --bench live --features live,respond 2>/dev/null)
}
