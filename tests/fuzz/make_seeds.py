#!/usr/bin/env python3
"""Writes the committed seed corpus of each fuzz target (tests/fuzz/corpus/<target>/).

Each seed is a short, meaningful run in the byte format the target's Reader takes
(fuzz_support.hpp): a double is one selector byte, an index into specialDoubles, or 0xff and
eight raw bytes; an int is a selector byte into specialInts, or 0xff and four raw bytes.
Run it again after changing a target's input format.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent

# Selector bytes of fuzz::specialDoubles and fuzz::specialInts that the seeds use.
D = {0.0: 0, '-0': 1, 1.0: 2, -1.0: 3, 0.5: 4, 0.1: 5, 2.0: 6, 20.0: 7, 'inf': 8, 'nan': 11,
     'snan': 12, 'tiny': 14, 1000.0: 22}
I = {0: 0, 1: 1, 2: 2, -1: 3, -2: 4, 7: 7, 'min': 8, 'max': 9}


def real(value):
    if isinstance(value, float) and value == 0.0 and struct.pack('<d', value)[7] & 0x80:
        value = '-0'  # -0.0 == 0.0 as a dictionary key
    if value in D:
        return bytes([D[value]])
    return b'\xff' + struct.pack('<d', value)


def integer(value):
    if value in I:
        return bytes([I[value]])
    return b'\xff' + struct.pack('<i', value)


BLOCKS = [  # index, n, m, p, parameters with a setter
    ('threeterm', 0, 1, 1, 2, 3),
    ('halfstep', 1, 1, 1, 1, 1),
    ('slopeacc', 2, 0, 1, 1, 1),
    ('lagdiff', 3, 1, 1, 1, 0),
]


def entry_call(n, m, p, info, real_info, inputs, states, counts=(0, 0, 0)):
    out = b''
    for c in counts:  # 0: the block's own count; 0xff then an int: that count
        out += bytes([0]) if c == 0 else b'\xff' + integer(c)
    out += b''.join(integer(v) for v in info)
    out += b''.join(real(v) for v in real_info)
    out += b''.join(real(v) for v in inputs[:n])
    out += b''.join(real(v) for v in states[:p])
    out += real('snan') * p + real('nan') * m  # nextStates, outputs before the call
    return out


def entry_seeds():
    seeds = {}
    for name, index, n, m, p, setters in BLOCKS:
        head = bytes([index | 0x10]) + b'\x00' * setters
        init = entry_call(n, m, p, (0, 1, 0, 0), (21.0, 0.1), (1.0, 2.0), (10.0, 0.1))
        step = entry_call(n, m, p, (7, 0, 0, 0), (22.0, 0.1), (1.0, -0.0), (10.0, 0.2))
        seeds[f'{name}-init-then-step'] = head + init + step
        odd = entry_call(n, m, p, (0, 2, 0, 1), ('inf', 'tiny'), ('nan', 'inf'), (-0.0, 'snan'))
        mismatch = entry_call(n, m, p, ('min', -1, 0, 1), (0.0, 0.5), (1.0, 1.0), (1.0, 1.0),
                              counts=(0, 0, 3))
        first_setter = (b'\x01' + real(1000.0) + b'\x00' * (setters - 1)) if setters else b''
        seeds[f'{name}-skip-and-mismatch'] = bytes([index]) + first_setter + odd + mismatch
    return seeds


def bridge_seed(index, n, m, p, field_forms=(0, 0, 0), array_forms=(2,) * 8, pin=0, flag=0):
    out = bytes([index])
    for form in field_forms:
        out += bytes([form, 0])
    lengths = [4, 2, n, p, p, m, 0, 0]
    for k, (form, length) in enumerate(zip(array_forms, lengths)):
        out += bytes([form])
        if form == 0:
            continue
        if form == 1 and length > 0:
            length -= 1
        if form >= 10:
            length += form - 9
        if k in (0, 7):
            out += b''.join(integer(v) for v in [0, flag, 0, 0][:length] + [7] * max(0, length - 4))
        else:
            out += real(0.5) * length
    return out + bytes([pin])


def bridge_seeds():
    seeds = {}
    for name, index, n, m, p, _ in BLOCKS:
        seeds[f'{name}-init'] = bridge_seed(index, n, m, p, flag=1)
        seeds[f'{name}-longer-arrays'] = bridge_seed(index, n, m, p, array_forms=(11,) * 8)
    seeds['threeterm-missing-p'] = bridge_seed(0, 1, 1, 2, field_forms=(0, 10, 12))
    seeds['halfstep-null-states'] = bridge_seed(1, 1, 1, 1, array_forms=(2, 2, 2, 0, 2, 2, 2, 2))
    seeds['slopeacc-short-outputs'] = bridge_seed(2, 0, 1, 1, array_forms=(2, 2, 2, 2, 2, 1, 2, 2))
    seeds['lagdiff-fourth-pin-fails'] = bridge_seed(3, 2, 1, 1, pin=4)
    return seeds


def op(library, export, receiver=0):
    return bytes([library + 3 * receiver + 6 * export])


def model_seeds():
    SCALER, RUNSUM, RECUR = 0, 1, 2
    INIT, STEP, TERM, SET_IN, GET_OUT, GET_IN, SET_GAIN, GET_GAIN, STATUS = range(9)
    R_GET_OUT = 4
    start = real(1.0) + real(1.77)  # the gains of the first-time inits that start every run
    receivers = b''.join(bytes([form]) + real(gain)
                         for form, gain in [(0, 2.5), (2, 0.0), (1, 1.77), (3, 0.0), (0, 0.0), (4, 0.0)])
    seeds = {}
    # scaler: setInputSignal(2.5), step, then -4.0 without and with a step.
    seeds['scaler-worked-example'] = start + receivers + (
        op(SCALER, SET_GAIN) + real(1.22) + op(SCALER, SET_IN) + real(2.5) + op(SCALER, STEP) + op(SCALER, GET_OUT)
        + op(SCALER, SET_IN) + real(-4.0) + op(SCALER, GET_OUT) + op(SCALER, STEP) + op(SCALER, GET_OUT)
        + op(SCALER, INIT, 1) + b'\x01' + op(SCALER, GET_GAIN) + op(SCALER, STATUS))
    # runsum: inputs 2, 2, -2, 0.5 after init(true), then init(false) and init with byte 2.
    steps = b''.join(op(RUNSUM, SET_IN) + real(u) + op(RUNSUM, STEP) + op(RUNSUM, GET_OUT)
                     for u in (2.0, 2.0, -2.0, 0.5))
    seeds['runsum-worked-example'] = start + receivers + (
        op(RUNSUM, INIT, 1) + b'\x01' + steps + op(RUNSUM, INIT) + b'\x00' + op(RUNSUM, STEP) + op(RUNSUM, STEP)
        + op(RUNSUM, GET_OUT) + op(RUNSUM, INIT) + b'\x02' + op(RUNSUM, TERM) + op(RUNSUM, GET_IN))
    # recur: inputs 1, 1, 1, 3, 0.5, then init(true) keeps the output.
    steps = b''.join(op(RECUR, SET_IN) + real(u) + op(RECUR, STEP) + op(RECUR, R_GET_OUT)
                     for u in (1.0, 1.0, 1.0, 3.0, 0.5))
    seeds['recur-worked-example'] = start + receivers + (
        op(RECUR, INIT) + b'\x01' + steps + op(RECUR, INIT) + b'\xff' + op(RECUR, R_GET_OUT) + op(RECUR, STEP)
        + op(RECUR, R_GET_OUT))
    # Infinities and NaNs through every block.
    seeds['non-finite-values'] = start + receivers + b''.join(
        op(lib, SET_IN) + real(v) + op(lib, STEP) + op(lib, STEP)
        for lib in (SCALER, RUNSUM, RECUR) for v in ('inf', 'nan', 'snan', -0.0, 'tiny'))
    return seeds


def main():
    for target, seeds in [('ucb_entry_fuzz', entry_seeds()), ('ucb_bridge_fuzz', bridge_seeds()),
                          ('model_fuzz', model_seeds())]:
        folder = HERE / 'corpus' / target
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            old.unlink()
        for name, data in seeds.items():
            (folder / name).write_bytes(data)
        print(f'{target}: {len(seeds)} seeds')


if __name__ == '__main__':
    main()
