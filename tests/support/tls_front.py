#!/usr/bin/env python3
"""A TLS front on 127.0.0.1 for the engine tests of the Windows form.

The Windows form's test server speaks plain HTTP only (there is no OpenSSL for
mingw-w64), so this process, run on the build machine beside Wine, makes the test
certificates and ends TLS in front of that server; it also makes the detached CMS
signatures of the tests' manifests and catalogues, as halvex-pack makes them. It listens for control connections
on 127.0.0.1 and writes its port to PORT_FILE. Each control connection sends lines:

  CERT <subjectAltName>             makes a fresh authority and a server certificate
                                    signed by it; answers "OK <cert> <key> <ca-der-base64>"
  LISTEN <cert> <key> <backendPort> opens a TLS port that forwards every connection to
                                    127.0.0.1:<backendPort>; answers "OK <port>"
  CMS <cert> <key> <data>           signs the data with the certificate and its key, all
                                    three base64 (PEM files, then the bytes); answers
                                    "OK <signature-der-base64>"

Anything else, or a failure, answers "ERR <reason>". The TLS ports a control connection
opened close when it closes, so a test process that ends takes its ports with it. The
certificates are kept in a folder beside PORT_FILE.

Usage: tls_front.py PORT_FILE
"""

import asyncio
import base64
import os
import ssl
import subprocess
import sys
import tempfile

EC = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(work, subject_alt_name):
    folder = tempfile.mkdtemp(dir=work)
    ca_key, ca, key = (os.path.join(folder, n) for n in ("ca.key", "ca.pem", "server.key"))
    csr, ext, cert = (os.path.join(folder, n) for n in ("server.csr", "server.ext", "server.pem"))
    openssl("req", "-x509", *EC, "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Halvex-Test-CA")
    openssl("req", *EC, "-keyout", key, "-out", csr, "-subj", "/CN=halvex-test-server")
    with open(ext, "w", encoding="ascii") as f:
        f.write("subjectAltName=%s\n" % subject_alt_name)
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
            "-extfile", ext, "-out", cert)
    with open(ca, encoding="ascii") as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    return cert, key, base64.b64encode(der).decode("ascii")


def cms_sign(work, cert, key, data):
    folder = tempfile.mkdtemp(dir=work)
    paths = [os.path.join(folder, n) for n in ("signer.pem", "signer.key", "data", "data.p7s")]
    for path, text in zip(paths, (cert, key, data)):
        with open(path, "wb") as f:
            f.write(base64.b64decode(text, validate=True))
    openssl("cms", "-sign", "-binary", "-nosmimecap", "-md", "sha256", "-outform", "DER", "-signer", paths[0],
            "-inkey", paths[1], "-in", paths[2], "-out", paths[3])
    with open(paths[3], "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, ssl.SSLError, OSError):
        pass
    finally:
        writer.close()


async def forward(backend_port, tls_reader, tls_writer):
    try:
        plain_reader, plain_writer = await asyncio.open_connection("127.0.0.1", backend_port)
    except OSError:
        tls_writer.close()
        return
    await asyncio.gather(pipe(tls_reader, plain_writer), pipe(plain_reader, tls_writer))


async def listen(cert, key, backend_port):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return await asyncio.start_server(lambda r, w: forward(backend_port, r, w), "127.0.0.1", 0, ssl=context)


async def control(work, reader, writer):
    servers = []
    try:
        while line := await reader.readline():
            words = line.decode("utf-8", "replace").split()
            try:
                if len(words) == 2 and words[0] == "CERT":
                    cert, key, ca = await asyncio.to_thread(make_certificates, work, words[1])
                    answer = "OK %s %s %s" % (cert, key, ca)
                elif len(words) == 4 and words[0] == "CMS":
                    answer = "OK %s" % await asyncio.to_thread(cms_sign, work, *words[1:])
                elif len(words) == 4 and words[0] == "LISTEN":
                    server = await listen(words[1], words[2], int(words[3]))
                    servers.append(server)
                    answer = "OK %d" % server.sockets[0].getsockname()[1]
                else:
                    answer = "ERR unknown command"
            except (OSError, ValueError, subprocess.CalledProcessError, ssl.SSLError) as error:
                answer = "ERR %s" % error
            writer.write((answer + "\n").encode("ascii"))
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        for server in servers:
            server.close()
        writer.close()


async def main(port_file):
    # Refused handshakes are what some tests want; they are no news here.
    asyncio.get_running_loop().set_exception_handler(lambda loop, context: None)
    work = os.path.join(os.path.dirname(os.path.abspath(port_file)), "tls-front")
    os.makedirs(work, exist_ok=True)
    server = await asyncio.start_server(lambda r, w: control(work, r, w), "127.0.0.1", 0)
    partial = port_file + ".partial"
    with open(partial, "w", encoding="ascii") as f:
        f.write("%d\n" % server.sockets[0].getsockname()[1])
    os.replace(partial, port_file)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1]))
