#!/usr/bin/python3
"""A reception-report collector for the tests: a UDP socket on 127.0.0.1
that decodes the IPFIX messages it receives with Debian's python3-ipfix (a
reader this project did not write) and writes what it read, a line each,
fields separated by tabs:

    spot_collector.py OUT

    port<TAB>N                     first: the port it listens on
    message<TAB>from=P<TAB>bytes=B<TAB>length=L<TAB>sets=S<TAB>sequence=Q<TAB>domain=D<TAB>templates=T,...
    receiver<TAB>call=...<TAB>locator=...<TAB>software=...<TAB>antenna=...
    sender<TAB>call=...<TAB>freq=...<TAB>snr=...<TAB>mode=...<TAB>source=...<TAB>start=...
    error<TAB>WHY                  a message the reader refused

S is 16 (the header) plus the lengths its sets claim, to be checked against
L and B. It runs until it is ended (SIGTERM)."""
import signal
import socket
import sys
from datetime import datetime

import ipfix.ie
import ipfix.message
import ipfix.template
import ipfix.types


# python3-ipfix 0.9.7 decodes nothing of a record whose template begins with
# a variable-length field (its check for "no variable-length fields" is
# "not varlenslice", which index 0 also passes), and loops on such a set
# for ever. Every template of the reports begins so (the receiver's is
# scoped by its callsign). The same decoding with the check mended:
def _decode_from(self, buf, offset, packplan=None):
    if not packplan:
        packplan = self.packplan
    vals = [f(v) for f, v in zip(packplan.valdec, packplan.st.unpack_from(buf, offset))]
    offset += packplan.st.size
    if self.varlenslice is None:
        return (vals, offset)
    for i, ie in zip(range(self.varlenslice, self.count()), self.ies[self.varlenslice:]):
        length = ie.length
        if length == ipfix.types.VARLEN:
            (length, offset) = ipfix.types.decode_varlen(buf, offset)
        if i in packplan.indices:
            vals.append(ie.type.decode_single_value_from(buf, offset, length))
        offset += length
    return (vals, offset)


ipfix.template.Template.decode_from = _decode_from

FIELDS = [
    "senderCallsign(30351/1)<string>[65535]",
    "receiverCallsign(30351/2)<string>[65535]",
    "senderLocator(30351/3)<string>[65535]",
    "receiverLocator(30351/4)<string>[65535]",
    "frequency(30351/5)<unsigned32>[4]",
    "sNR(30351/6)<signed8>[1]",
    "iMD(30351/7)<signed8>[1]",
    "decoderSoftware(30351/8)<string>[65535]",
    "antennaInformation(30351/9)<string>[65535]",
    "mode(30351/10)<string>[65535]",
    "informationSource(30351/11)<signed8>[1]",
]


def plain(v):
    if isinstance(v, datetime):
        return int(v.timestamp())
    if isinstance(v, (bytes, bytearray, memoryview)):
        return bytes(v).hex()
    return v


NAMES = {
    "receiver": [("call", "receiverCallsign"), ("locator", "receiverLocator"),
                 ("software", "decoderSoftware"), ("antenna", "antennaInformation")],
    "sender": [("call", "senderCallsign"), ("freq", "frequency"), ("snr", "sNR"),
               ("mode", "mode"), ("source", "informationSource"), ("start", "flowStartSeconds")],
}


def main():
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    ipfix.ie.use_iana_default()
    for element in FIELDS:
        ipfix.ie.for_spec(element)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    out = open(sys.argv[1], "w", buffering=1)
    out.write("port\t%d\n" % sock.getsockname()[1])
    buf = ipfix.message.MessageBuffer()
    while True:
        data, (host, port) = sock.recvfrom(65536)
        try:
            tids = []
            buf.template_record_hook = lambda m, t: tids.append(t.tid)
            buf.from_bytes(data)
            records = [{k: plain(v) for k, v in rec.items()} for rec in buf.namedict_iterator()]
            lines = ["message\tfrom=%d\tbytes=%d\tlength=%d\tsets=%d\tsequence=%d\tdomain=%d\ttemplates=%s"
                     % (port, len(data), buf.length, 16 + sum(l for (_, _, l) in buf.setlist),
                        buf.sequence, buf.odid, ",".join(str(t) for t in tids))]
            for rec in records:
                kind = "sender" if "senderCallsign" in rec else "receiver"
                lines.append("\t".join([kind] + ["%s=%s" % (short, rec.get(name, ""))
                                                  for short, name in NAMES[kind]]))
            out.write("\n".join(lines) + "\n")
        except Exception as e:  # a message the reader refuses is a finding
            out.write("error\t%r\n" % e)


if __name__ == "__main__":
    main()
