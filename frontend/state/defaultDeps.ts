// The real device link and model the page's application state is built over.
import { pickDevice } from '../device/pick-device';
import { defaultDescriptor } from '../model/descriptor';
import { listAllKeyEntries } from '../model/key-catalogue';
import { getKeyRecordName } from '../model/key-naming';
import type { MouseStoreDeps } from './types';

export function createDefaultDeps(): MouseStoreDeps {
  return {
    descriptor: defaultDescriptor,
    listAllKeyEntries,
    getKeyRecordName,
    pickDevice: (filters, productName) => pickDevice(filters, productName),
  };
}
