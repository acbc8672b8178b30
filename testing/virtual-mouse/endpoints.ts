// Extra HID collections a mouse can carry beside its command collection (the firmware update
// channel attaches here). An endpoint is made by a registered factory from JSON options, so the
// in-page shim can rebuild it after a reload.
import type { FirmwareResult } from './firmware';
import type { CollectionInfo } from './presets';
import type { MouseStateInit } from './state';

/** What an endpoint may do to the mouse that carries it (a restart after a firmware update). */
export interface EndpointHost {
  setState(init: MouseStateInit): void;
  /** unplugs the mouse, with the page's disconnect event */
  unplug(): void;
  /** plugs it back in (new device objects), with the connect event */
  plug(): void;
}

export interface Endpoint {
  /** unique per mouse; faults name it in their `endpoint` field */
  name: string;
  /** the collections it adds */
  collections: CollectionInfo[];
  /** the output report ids it takes on its device object ("any": every id) */
  reportIds: number[] | 'any';
  /** true: the collections form a HID device object of their own (another interface) */
  separateDevice?: boolean;
  /** the command byte of a frame, for the fault knobs' `command` filter */
  commandOf?(payload: number[]): number | undefined;
  /** takes one output report; replies go back with the same report id */
  receive(reportId: number, payload: number[]): FirmwareResult;
  /** JSON state to keep across page reloads */
  save?(): unknown;
  /** called once when a mouse takes the endpoint */
  bind?(host: EndpointHost): void;
}

/** How an endpoint is described in mouse options and snapshots. */
export interface EndpointSpec {
  /** the registered factory */
  kind: string;
  options?: unknown;
  /** what `save` gave before a reload */
  saved?: unknown;
}

export type EndpointFactory = (options: unknown, saved: unknown) => Endpoint;

const factories = new Map<string, EndpointFactory>();

/** Makes `kind` available to mouse options (`endpoints: [{ kind }]`). */
export function registerEndpoint(kind: string, factory: EndpointFactory): void {
  factories.set(kind, factory);
}

export function createEndpoint(spec: EndpointSpec): Endpoint {
  const factory = factories.get(spec.kind);
  if (!factory) throw new Error(`virtual mouse: no endpoint kind "${spec.kind}" is registered`);
  return factory(spec.options, spec.saved);
}
