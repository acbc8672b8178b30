// Public surface of the application state.
export * from './types';
export * from './profiles';
export * from './macros';
export * from './store';
export * from './MouseContext';
export * from './useAppTranslation';
export * from './settingsStore';
export * from './saveJsonFile';
export { invokeHost, updateTrayLanguage } from './hostBridge';
export type { AppHostBridge, SaveDialogOptions } from './hostBridge';
export { LANGUAGES, DEFAULT_LANGUAGE, languageCodeByAlias, normalizeLanguage, htmlLangOf } from './languages';
export type { LanguageEntry } from './languages';
export { isAcceptedConfig, loadDescriptorIntoState, mergeDeviceKeys, LISTENER_PAUSE_MS } from './connect';
export { factoryConfig, FIRE_KEY_SETTINGS } from './resets';
export { mergeClasses, type ClassValue } from './classes';
export { onWriteFailure, type WriteFailureListener } from './storage';
