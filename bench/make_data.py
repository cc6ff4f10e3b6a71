#!/usr/bin/env python3
"""Makes the benchmark's input files.

  make_data.py text FILE SIZE            text-like bytes (words in lines, about 3:1 under deflate)
  make_data.py random FILE SIZE          random bytes
  make_data.py plugin DIR COUNT SIZE     a plug-in source folder of COUNT files of SIZE bytes in a
                                         few subfolders: three in four text-like, the rest random
  make_data.py installed DIR COUNT       COUNT small installed files (1 to 16 KiB) in subfolders

The data depends only on the arguments, so every run measures the same bytes.
"""
import os
import random
import sys

LETTERS = "etaoinshrdlcumwfgypbvkjxqz"


def write_text(path, size, seed):
    rng = random.Random(seed)
    vocab = ["".join(rng.choices(LETTERS, k=rng.randint(2, 10))) for _ in range(5000)]
    weights = [1.0 / (rank + 1) for rank in range(len(vocab))]  # Zipf-like, as in prose
    with open(path, "wb") as out:
        written = 0
        while written < size:
            words = rng.choices(vocab, weights, k=20000)
            lines = [" ".join(words[i:i + 12]) for i in range(0, len(words), 12)]
            chunk = ("\n".join(lines) + "\n").encode()[: size - written]
            out.write(chunk)
            written += len(chunk)


def write_random(path, size, seed):
    rng = random.Random(seed)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            n = min(left, 1 << 20)
            out.write(rng.randbytes(n))
            left -= n


def plugin(folder, count, size):
    for i in range(count):
        sub = os.path.join(folder, ("bin", "lib", "res", "doc")[i % 4])
        os.makedirs(sub, exist_ok=True)
        if i % 4 == 3:
            write_random(os.path.join(sub, f"part{i:03}.dll"), size, i)
        else:
            write_text(os.path.join(sub, f"part{i:03}.dat"), size, i)


def installed(folder, count):
    rng = random.Random(count)
    for i in range(count):
        sub = os.path.join(folder, f"dir{i % 20:02}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"file{i:05}.bin"), "wb") as out:
            out.write(rng.randbytes(rng.randint(1024, 16384)))


def main(argv):
    kind = argv[1] if len(argv) > 1 else ""
    if kind == "text" and len(argv) == 4:
        write_text(argv[2], int(argv[3]), 1)
    elif kind == "random" and len(argv) == 4:
        write_random(argv[2], int(argv[3]), 2)
    elif kind == "plugin" and len(argv) == 5:
        plugin(argv[2], int(argv[3]), int(argv[4]))
    elif kind == "installed" and len(argv) == 4:
        installed(argv[2], int(argv[3]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
