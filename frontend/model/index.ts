// Public surface of the device model.
export * from './types';
export { DEVICE_ID, DESCRIPTOR_IDS, DESCRIPTOR_REGISTRY, defaultDescriptor, loadDescriptorFile, loadDefaultConfig } from './descriptor';
export {
  keyCatalogue,
  extraKeyGroups,
  parseHex,
  toKeyEntry,
  toKeyGroups,
  getSystemKeyGroups,
  getCommandKeyGroups,
  getKeyboardKeyGroups,
  listAllKeyEntries,
  detectKeyPlatform,
  type KeyPlatform,
  type KeyEntrySource,
  type KeyGroupSource,
} from './key-catalogue';
export { usageLabels, usageLabelMap, getUsageLabel, kcUsages, kcLabels, codeToUsage, codeToLabel, getCodeLabel, hasUsage, type UsageLabel } from './key-codes';
export { modifierNames, getKeyActionLabel, getKeyRecordName } from './key-naming';
