// Registry of faults that pieces offer to the fault switch. A piece registers
// a named handler; the fault switch serves it at POST /faults/<name> with the
// request's JSON body, and calls every `reset` on DELETE /faults.

const NAME = /^[a-z][a-z0-9_-]{0,31}$/;

export class FaultRegistry {
  constructor() {
    this.handlers = new Map();
  }

  /**
   * @param {string} name lower-case name, the last segment of the fault's URL
   * @param {(body: any) => any | Promise<any>} handler returns a JSON-serialisable result;
   *   throw an Error with `status` 400 for a bad request
   * @param {{description?: string, reset?: () => void | Promise<void>}} options
   */
  register(name, handler, { description = '', reset } = {}) {
    if (!NAME.test(name)) throw new Error(`fault name "${name}" must match ${NAME}`);
    if (this.handlers.has(name)) throw new Error(`fault "${name}" is already registered`);
    if (typeof handler !== 'function') throw new Error(`fault "${name}" needs a handler function`);
    this.handlers.set(name, { handler, description, reset });
  }

  unregister(name) {
    this.handlers.delete(name);
  }

  get(name) {
    return this.handlers.get(name);
  }

  list() {
    return [...this.handlers].map(([name, { description }]) => ({ name, description }));
  }

  async resetAll() {
    for (const { reset } of this.handlers.values()) await reset?.();
  }
}
