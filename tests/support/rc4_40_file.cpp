/*
 * Produces a 40-bit RC4, revision 3 encrypted file by running an embedded Python script. The
 * script writes the file to the given path and prints the file key in hexadecimal on standard
 * output. write_rc4_40_revision3 passes the path, passwords, permissions and the choice of
 * owner-key rounds as arguments. It keeps the first ten characters of the output, which are the
 * five key bytes.
 */
#include "support/rc4_40_file.hpp"

#include "support/tools.hpp"

namespace fvtest {

namespace {

// The script builds /O from an MD5 of the padded owner password, then 50 more MD5 rounds over
// either the first five bytes or all 16. It then applies RC4 twenty times, with the key XORed by 0
// to 19, over the padded user password. The file key hashes the padded user password, /O, /P as
// four little-endian signed bytes and the first ID, then runs 50 rounds over five bytes. Each
// string and stream is encrypted with the first ten bytes of an MD5 over the key, its object
// number's three low bytes and two zero bytes. The /Encrypt dictionary, object 8, stays plain.
constexpr const char* script = R"PY(
import sys, hashlib, zlib
out, user, owner, perms = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode(), int(sys.argv[4])
PAD = bytes.fromhex('28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a')
N = 5  # 40 bits
owner_hashed = N if sys.argv[5] == 'key' else 16

def md5(b):
    return hashlib.md5(b).digest()

def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    res = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        res.append(b ^ s[(s[i] + s[j]) & 255])
    return bytes(res)

def pad(p):
    return (p + PAD)[:32]

def twenty(key, data):
    for i in range(20):
        data = rc4(bytes(b ^ i for b in key), data)
    return data

h = md5(pad(owner))
for _ in range(50):
    h = md5(h[:owner_hashed])
o = twenty(h[:N], pad(user))
id0 = md5(b'folivant 40-bit revision 3')
key = md5(pad(user) + o + perms.to_bytes(4, 'little', signed=True) + id0)
for _ in range(50):
    key = md5(key[:N])
key = key[:N]
u = twenty(key, md5(PAD + id0)) + bytes(16)

def object_key(num):
    return md5(key + num.to_bytes(3, 'little') + b'\0\0')[:N + 5]

def string(num, text):
    return b'<' + rc4(object_key(num), text).hex().encode() + b'>'

def stream(num, entries, data):
    data = rc4(object_key(num), data)
    return b'<< ' + entries + b'/Length %d >>\nstream\n' % len(data) + data + b'\nendstream'

content = b'BT /F1 12 Tf 72 712 Td (Hello, encrypted world) Tj ET\n'
xmp = b"<x:xmpmeta xmlns:x='adobe:ns:meta/'>known metadata</x:xmpmeta>"
objects = {
    1: b'<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>',
    2: b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    3: b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] '
       b'/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> '
       b'/Secret ' + string(3, b'binary\0\xff\x80 and (parens)') + b' /List [' + string(3, b'one') + b' ' +
       string(3, b'two') + b' << /Deep ' + string(3, b'x') + b' >>] >>',
    4: stream(4, b'', content),
    5: stream(5, b'/Filter /FlateDecode ', zlib.compress(content + content)),
    6: stream(6, b'/Type /Metadata /Subtype /XML ', xmp),
    7: b'<< /Title ' + string(7, b'A title') + b' >>',
    8: b'<< /Filter /Standard /V 1 /R 3 /Length 40 /P %d /O <%s> /U <%s> >>' % (perms, o.hex().encode(),
                                                                                 u.hex().encode()),
}
pdf = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
offsets = {}
for num, body in objects.items():
    offsets[num] = len(pdf)
    pdf += b'%d 0 obj\n' % num + body + b'\nendobj\n'
xref = len(pdf)
pdf += b'xref\n0 9\n0000000000 65535 f \n'
for num in range(1, 9):
    pdf += b'%010d 00000 n \n' % offsets[num]
pdf += (b'trailer\n<< /Size 9 /Root 1 0 R /Info 7 0 R /Encrypt 8 0 R /ID [<%s> <%s>] >>\nstartxref\n%d\n%%%%EOF\n'
        % (id0.hex().encode(), id0.hex().encode(), xref))
open(out, 'wb').write(pdf)
print(key.hex())
)PY";

}  // namespace

std::string write_rc4_40_revision3(const std::filesystem::path& out, const std::string& user,
                                   const std::string& owner, std::int32_t permissions,
                                   bool owner_rounds_over_key_bytes) {
    // The last argument is the word key or all; the script checks it for key to hash five bytes
    // per owner round, and otherwise hashes 16.
    const auto r = run_python(script, {out.string(), user, owner, std::to_string(permissions),
                                       owner_rounds_over_key_bytes ? "key" : "all"});
    // A failed run, or output shorter than ten characters, gives the empty string.
    if (r.exit_code != 0 || r.out.size() < 10) return {};
    return r.out.substr(0, 10);
}

}  // namespace fvtest
