#!/usr/bin/env bash
# Runs a power-loss test that must find a violation (exit 1): passes then,
# keeps a skip (77), and fails on anything else, a pass included.
code=0
"$@" || code=$?
case $code in
  1) echo "a violation was found, as it must be"; exit 0 ;;
  77) exit 77 ;;
  0) echo "FAIL: no violation found"; exit 1 ;;
  *) echo "FAIL: the test itself failed ($code)"; exit 1 ;;
esac
