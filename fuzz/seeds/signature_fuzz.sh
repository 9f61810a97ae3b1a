#!/usr/bin/env bash
# Seeds for signature_fuzz, made with openssl (containers are never
# committed): a detached signature with signed attributes, one with a
# signing-certificate-v2 attribute, one without attributes, and timestamp
# tokens naming their certificate by SHA-1 (the default) and by SHA-512;
# and, for the bytes taken as a whole file, one with a signature
# dictionary that a stream runs over by its /Length, a second section
# named by /Prev and /XRefStm, and a field that names the dictionary.
set -euo pipefail
corpus=$(realpath "$1")  # the work below happens elsewhere
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj '/CN=Seed' \
  -addext 'extendedKeyUsage=critical,timeStamping' -keyout key.pem -out cert.pem 2>/dev/null
printf 'signed bytes' > data
openssl cms -sign -binary -md sha256 -outform DER -in data -signer cert.pem -inkey key.pem -out "$corpus/seed-attributes"
openssl cms -sign -binary -md sha256 -cades -outform DER -in data -signer cert.pem -inkey key.pem -out "$corpus/seed-cades"
openssl cms -sign -binary -md sha256 -noattr -outform DER -in data -signer cert.pem -inkey key.pem -out "$corpus/seed-bare"
echo 01 > serial
printf '[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = serial\nsigner_cert = cert.pem\nsigner_key = key.pem\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n' > tsa.cnf
openssl ts -query -sha256 -cert -no_nonce -data data -out query.tsq 2>/dev/null
openssl ts -reply -config tsa.cnf -queryfile query.tsq -token_out -out "$corpus/seed-token" 2>/dev/null
printf 'ess_cert_id_alg = sha512\n' >> tsa.cnf
openssl ts -reply -config tsa.cnf -queryfile query.tsq -token_out -out "$corpus/seed-token-sha512" 2>/dev/null
printf '%%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> /Perms << /DocMDP 4 0 R >> >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n3 0 obj\n<< /FT /Sig /T (S) /V 4 0 R >>\nendobj\n5 0 obj\n<< /Length 86 >>\nstream\n%%endstream 4 0 obj << /Type /Sig /ByteRange [0 10 20 30] /Contents <3000> >> endobj\nq Q\nendstream\nendobj\n6 0 obj 86 endobj\nxref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 7 /Root 1 0 R >>\nxref\ntrailer\n<< /Size 7 /Root 1 0 R /Prev 1 /XRefStm 9 >>\nstartxref\n1\n%%%%EOF\n' > "$corpus/seed-file"
# Headers spelt with signs, leading zeros, `obj` right after the
# generation and a vertical tab; a /Length through a chain of references,
# and one after a lone CR.
printf '%%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n+2 -00 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n3 0obj\n<< /Length 8 0 R >>\nstream\nq Q\nendstream\nendobj\n4 0\vobj\n<< /Length 3 >>\nstream\rq Q\nendstream\nendobj\n8 0 obj 9 0 R endobj\n9 -0 obj 4 endobj\ntrailer\n<< /Size 10 /Root 1 0 R >>\nstartxref\n9\n%%%%EOF\n' > "$corpus/seed-spellings"
# Content a reader reads on past its length: unfiltered data ending inside
# a string and an inline image, a Flate stored block running past the
# data, RunLength and ASCII85 data without their end, a header after a `%`
# in a string.
printf '%%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n3 0 obj\n<< /Length 5 >>\nstream\n(a (b\nendstream\nendobj\n(two))) Tj endstream\n4 0 obj\n<< /Length 25 >>\nstream\nBI /W 9 /H 1 /CS /G /BPC 8 ID x\nendstream\nendobj\n5 0 obj\n<< /Length 9 /Filter /FlateDecode >>\nstream\nx\001\001\000\001\377\376ab\nendstream\nendobj\n6 0 obj\n<< /Length 3 /Filter /RL >>\nstream\n\001ab\nendstream\nendobj\n7 0 obj\n<< /Length 5 /Filter /A85 >>\nstream\n9jqo^\nendstream\nendobj\n(%%) 8\n0 obj (x) endobj\ntrailer\n<< /Size 9 /Root 1 0 R >>\nstartxref\n9\n%%%%EOF\n' > "$corpus/seed-reading-on"
# Streams through image filters: an inline JPEG with an end mark in its
# comment, content through Flate and a chain a reference holds, an image
# drawn through an indirect /XObject dictionary.
printf '%%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] /Resources << /XObject 6 0 R >> >>\nendobj\n4 0 obj\n<< /Length 57 >>\nstream\nBI /W 8 /H 8 /CS /G /BPC 8 /F /DCT ID \377\330\377\376\000\004\377\331\377\332\000\002ab\377\331 EI\nendstream\nendobj\n5 0 obj\n<< /Length 4 /Filter [/Fl 8 0 R] >>\nstream\n\377\330\377\331\nendstream\nendobj\n6 0 obj\n<< /Im0 7 0 R >>\nendobj\n7 0 obj\n<< /Subtype /Image /Width 1 /Height 1 /Filter /DCT /Length 4 >>\nstream\n\377\330\377\331\nendstream\nendobj\n8 0 obj\n[/JPXDecode /CCF]\nendobj\ntrailer\n<< /Size 9 /Root 1 0 R >>\nstartxref\n9\n%%%%EOF\n' > "$corpus/seed-image-filters"
