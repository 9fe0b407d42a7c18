"""Writing generated files: complete or not at all (standard-library Python)."""
import os


def write_atomically(path, text):
    """Writes text to path through a temporary file in the same folder."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)
