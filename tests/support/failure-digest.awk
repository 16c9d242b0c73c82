# The output of each test that failed in a ctest LastTest.log, from its first failure on
# (or its last lines when it failed without one), and whether it passed when run again:
#   awk -f failure-digest.awk LastTest.log
function flush_failure(   i, from, to) {
  from = first ? first : (n > 30 ? n - 29 : 1)
  to = from + 59 < n ? from + 59 : n
  printf "--- %s\n", name
  for (i = from; i <= to; i++) print "    " out[i]
  if (to < n) print "    [...]"
  failed[name] = 1
}
/^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); n = 0; first = 0; inside = 0; next }
/^Output:$/ { inside = 1; getline; next }
/^<end of output>$/ { inside = 0; next }
inside { out[++n] = $0; if (!first && $0 ~ /Failure|FAILED|Timeout|Segmentation|Abort/) first = n; next }
/^Test Failed\.$/ { flush_failure(); next }
/^Test Passed\.$/ { if (name in failed) { printf "+++ %s passed when run again\n", name; delete failed[name] } }
