# A dBase III reader in plain Python (standard library only), for the tests: header, language-
# driver byte, fields, records and .dbt memo blocks.
import struct, sys
path = sys.argv[1]
data = open(path, 'rb').read()
version, yy, mm, dd, nrec, hlen, rlen = struct.unpack('<BBBBIHH', data[:12])
ldid = data[29]
enc = {0: 'cp437', 1: 'cp437', 2: 'cp850', 3: 'cp1252'}[ldid]
fields = []
pos = 32
while data[pos] != 0x0D:
    name = data[pos:pos + 11].split(b'\0')[0].decode(enc)
    fields.append((name, chr(data[pos + 11]), data[pos + 16], data[pos + 17]))
    pos += 32
print('version %#x ldid %d records %d' % (version, ldid, nrec))
for f in fields:
    print('field %s %s %d %d' % f)
memo = b''
if any(f[1] == 'M' for f in fields):
    memo = open(path[:-4] + '.dbt', 'rb').read()
    print('next block %d' % struct.unpack('<I', memo[:4])[0])
for i in range(nrec):
    rec = data[hlen + i * rlen:hlen + (i + 1) * rlen]
    off, vals = 1, []
    for name, typ, length, dec in fields:
        raw = rec[off:off + length]
        off += length
        if typ == 'M':
            block = raw.strip()
            text = memo[int(block) * 512:].split(b'\x1a')[0].decode(enc) if block else ''
        else:
            text = raw.decode(enc).strip()
        vals.append('%s=%r' % (name, text))
    print('record %d %s' % (i, ' | '.join(vals)))
print('end %#x' % data[hlen + nrec * rlen])
