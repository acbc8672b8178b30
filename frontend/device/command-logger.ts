// A bounded record of the commands the channel ran (request, reply, timing), kept
// as data so wire faults can be inspected from the console or a test.

export interface CommandLogEntry {
  address: string;
  /** the command list as handed to the channel (report id first) */
  request: number[];
  /** the reply's payload, [] for none within the read's bound */
  response: number[];
  /** wall-clock start, milliseconds */
  time: number;
  /** write-and-read duration, milliseconds */
  durationMs: number;
  /** the write's failure, if any */
  error?: string;
}

const DEFAULT_CAPACITY = 200;

class CommandLogger {
  enabled = true;
  private capacity = DEFAULT_CAPACITY;
  private ring: CommandLogEntry[] = [];

  setCapacity(capacity: number): void {
    this.capacity = Math.max(0, Math.floor(capacity));
    if (this.ring.length > this.capacity) this.ring.splice(0, this.ring.length - this.capacity);
  }

  record(entry: CommandLogEntry): void {
    if (!this.enabled || this.capacity === 0) return;
    this.ring.push(entry);
    if (this.ring.length > this.capacity) this.ring.shift();
  }

  /** The kept entries, oldest first (a copy). */
  entries(): CommandLogEntry[] {
    return this.ring.slice();
  }

  clear(): void {
    this.ring = [];
  }
}

export const commandLogger = new CommandLogger();
