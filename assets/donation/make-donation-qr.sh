#!/usr/bin/env bash
# Development tool, run by hand (never at build time): makes the donation QR picture for an
# address and prints it as the one-line base64 text that QRPayment stores.
#   assets/donation/make-donation-qr.sh "https://example.org/karvo/donate"
# Needs qrencode and ImageMagick. Paste the output into qrImageBase64.
set -euo pipefail
address=${1:?usage: $0 ADDRESS}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 8 pixels a module keeps every module on the JPEG 8x8 block grid: crisp edges, tiny file.
qrencode -o "$work/qr.png" -s 8 -m 4 -l M "$address"
convert "$work/qr.png" -quality 92 "$work/qr.jpg"
base64 -w0 "$work/qr.jpg"
echo
