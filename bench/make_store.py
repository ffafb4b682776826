#!/usr/bin/env python3
"""Writes an ID store that opens without a prompt (not encrypted) with N IDs:
PFX { 3, ContentInfo Data { AuthenticatedSafe { Data { SafeContents of N keyBags } } } },
each keyBag an rc2CBC PrivateKeyInfo of 8 key bytes with a friendlyName (description)
and a commonName (user name), as Kelvane writes them.
    bench/make_store.py <file> <N>"""
import sys


def tlv(tag, body):
    n = len(body)
    if n < 0x80:
        length = bytes([n])
    else:
        size = (n.bit_length() + 7) // 8
        length = bytes([0x80 | size]) + n.to_bytes(size, 'big')
    return bytes([tag]) + length + body


DATA = bytes.fromhex('06092a864886f70d010701')
KEY_BAG = bytes.fromhex('060b2a864886f70d010c0a0101')
RC2_CBC = bytes.fromhex('06082a864886f70d0302')
FRIENDLY_NAME = bytes.fromhex('06092a864886f70d010914')
COMMON_NAME = bytes.fromhex('0603550403')


def key_bag(i):
    key = bytes((i * 131 + b * 17) & 0xFF for b in range(8))
    key_info = tlv(0x30, tlv(0x02, b'\0') + tlv(0x30, RC2_CBC + b'\x05\x00') + tlv(0x04, key))
    description = tlv(0x30, FRIENDLY_NAME + tlv(0x31, tlv(0x13, b'Description of ID %d' % i)))
    name = tlv(0x30, COMMON_NAME + tlv(0x31, tlv(0x13, b'user_%d' % i)))
    return tlv(0x30, KEY_BAG + tlv(0xA0, key_info) + tlv(0x31, description + name))


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    safe_contents = tlv(0x30, b''.join(key_bag(i) for i in range(count)))
    auth_safe = tlv(0x30, tlv(0x30, DATA + tlv(0xA0, tlv(0x04, safe_contents))))
    pfx = tlv(0x30, tlv(0x02, b'\x03') + tlv(0x30, DATA + tlv(0xA0, tlv(0x04, auth_safe))))
    with open(path, 'wb') as f:
        f.write(pfx)


if __name__ == '__main__':
    main()
