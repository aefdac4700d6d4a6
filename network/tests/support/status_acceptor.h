/*
 * Embeds a Python program that tests start as a storage peer, given a port and a hex status. For
 * each accepted connection, serve reads one A-ASSOCIATE-RQ and answers it with the accept built by
 * accept. It then loops over P-DATA-TF PDUs: command fragments are gathered in one buffer, data
 * fragments are skipped, and a data fragment with the last bit set (header 2) makes serve send the
 * reply built by response and clear the buffer. A release request gets a release reply; any other
 * PDU type, or an EOFError from a short read, ends that connection and the next one is accepted.
 */
#pragma once
// A storage provider of the tests' own for the user-side peer tests, in Python over a raw socket:
// it accepts every presentation context in the first transfer syntax offered and answers every
// C-STORE-RQ with the status given in hex. Arguments: PORT STATUS. Serves one connection after
// another until it is stopped.

namespace velmora::network::test {

// accept keeps the first 68 body bytes (version, called and calling titles, reserved field) so the
// titles come back unchanged. It copies the application context item and answers each presentation
// context with result 0 and its first transfer syntax; user information gives max PDU 16384.
// response copies 0002, 1000 and the request's 0110 (into 0120), sets command field 0x8001, data
// set type 0x0101 and the status, and puts the group length first. Each reply is one PDV with
// header 3 (command, last).
inline constexpr const char* kStatusAcceptorScript = R"(
import socket, struct, sys
port, status = int(sys.argv[1]), int(sys.argv[2], 16)

def recvn(conn, n):
    data = b''
    while len(data) < n:
        part = conn.recv(n - len(data))
        if not part: raise EOFError
        data += part
    return data

def pdu(conn):
    head = recvn(conn, 6)
    return head[0], recvn(conn, struct.unpack('>I', head[2:6])[0])

def send_pdu(conn, kind, body):
    conn.sendall(bytes([kind, 0]) + struct.pack('>I', len(body)) + body)

def item(kind, value):
    return bytes([kind, 0]) + struct.pack('>H', len(value)) + value

def accept(body):
    out, pos = b'', 68
    while pos < len(body):
        kind, length = body[pos], struct.unpack('>H', body[pos + 2:pos + 4])[0]
        value = body[pos + 4:pos + 4 + length]
        if kind == 0x10:
            out += body[pos:pos + 4 + length]
        elif kind == 0x20:
            sub, syntax = 4, None
            while sub < len(value):
                sub_len = struct.unpack('>H', value[sub + 2:sub + 4])[0]
                if value[sub] == 0x40 and syntax is None: syntax = value[sub + 4:sub + 4 + sub_len]
                sub += 4 + sub_len
            out += item(0x21, bytes([value[0], 0, 0, 0]) + item(0x40, syntax))
        pos += 4 + length
    user = item(0x51, struct.pack('>I', 16384)) + item(0x52, b'1.2.826.0.1.3680043.9.7433.1')
    return body[:68] + out + item(0x50, user)

def elements(command):
    found, pos = {}, 0
    while pos + 8 <= len(command):
        group, number, length = struct.unpack('<HHI', command[pos:pos + 8])
        found[group << 16 | number] = command[pos + 8:pos + 8 + length]
        pos += 8 + length
    return found

def element(tag, value):
    return struct.pack('<HHI', tag >> 16, tag & 0xFFFF, len(value)) + value

def response(request):
    body = (element(0x00000002, request[0x00000002]) + element(0x00000100, struct.pack('<H', 0x8001)) +
            element(0x00000120, request[0x00000110]) + element(0x00000800, struct.pack('<H', 0x0101)) +
            element(0x00000900, struct.pack('<H', status)) + element(0x00001000, request[0x00001000]))
    return element(0x00000000, struct.pack('<I', len(body))) + body

def serve(conn):
    kind, body = pdu(conn)
    if kind != 1: return
    send_pdu(conn, 2, accept(body))
    command = b''
    while True:
        kind, body = pdu(conn)
        if kind == 5:
            send_pdu(conn, 6, bytes(4))
            return
        if kind != 4: return
        pos = 0
        while pos < len(body):
            length = struct.unpack('>I', body[pos:pos + 4])[0]
            context, header = body[pos + 4], body[pos + 5]
            if header & 1:
                command += body[pos + 6:pos + 4 + length]
            elif header & 2:
                answer = response(elements(command))
                send_pdu(conn, 4, struct.pack('>I', len(answer) + 2) + bytes([context, 3]) + answer)
                command = b''
            pos += 4 + length

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(('127.0.0.1', port))
server.listen(4)
while True:
    conn, _ = server.accept()
    try:
        serve(conn)
    except EOFError:
        pass
    conn.close()
)";

}  // namespace velmora::network::test
