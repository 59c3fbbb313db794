#!/usr/bin/python3
"""A Modbus TCP module of a few coils on 127.0.0.1, for the tests: pymodbus,
an implementation independent of the program's libmodbus.

    coil_server.py PORT_FILE LOG_FILE [--port N] [--coils N] [--unit N]

It listens on the given port (default: one the system picks), writes the
port to PORT_FILE once it listens, and appends one line to LOG_FILE for each
request that sets coils, stamped on the monotonic clock the program's
steady clock reads:

    NANOSECONDS COUNT FIRST_COIL VALUE...

A read leaves no line. It answers unit N only (default 1), and has N coils
(default 4) from address 0; anything else gets pymodbus's own answer.
"""
import argparse
import asyncio
import logging
import os
import time

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusTcpServer


class StampedCoils(ModbusSequentialDataBlock):
    """Coils whose every write is logged with its instant."""

    def __init__(self, count, log):
        super().__init__(0, [False] * count)
        self.log = log
        self.function = 0

    def setValues(self, address, values):  # pylint: disable=invalid-name
        stamp = time.monotonic_ns()
        if not isinstance(values, list):
            values = [values]
        bits = " ".join("1" if value else "0" for value in values)
        os.write(self.log, f"{stamp} {len(values)} {address} {bits}\n".encode())
        super().setValues(address, values)


async def serve(arguments):
    log = os.open(arguments.log_file, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    coils = StampedCoils(arguments.coils, log)
    slave = ModbusSlaveContext(co=coils, zero_mode=True)
    context = ModbusServerContext(slaves={arguments.unit: slave}, single=False)
    server = ModbusTcpServer(context, address=("127.0.0.1", arguments.port), allow_reuse_address=True)
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    temporary = arguments.port_file + ".part"
    with open(temporary, "w", encoding="ascii") as out:
        out.write(f"{port}\n")
    os.rename(temporary, arguments.port_file)
    await task


def main():
    # pymodbus logs every dropped connection and exception answer as an error.
    logging.disable(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("log_file")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--coils", type=int, default=4)
    parser.add_argument("--unit", type=int, default=1)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
