// A JSON document kept in one file, rewritten atomically (temporary file and
// rename) after every change, so a crash never leaves half a document behind.
import fs from 'node:fs';
import path from 'node:path';

export class JsonStore {
  constructor(file, initial) {
    this.file = file;
    fs.mkdirSync(path.dirname(file), { recursive: true });
    if (fs.existsSync(file)) {
      try {
        this.data = { ...initial, ...JSON.parse(fs.readFileSync(file, 'utf8')) };
      } catch (e) {
        throw new Error(`state file ${file} is unreadable (${e.message}); run "devnet reset" to start over`);
      }
    } else {
      this.data = structuredClone(initial);
      this.save();
    }
  }

  save() {
    const tmp = `${this.file}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, JSON.stringify(this.data), { mode: 0o600 });
    fs.renameSync(tmp, this.file);
  }

  update(fn) {
    const result = fn(this.data);
    this.save();
    return result;
  }
}
