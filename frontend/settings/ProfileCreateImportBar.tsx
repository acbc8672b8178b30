// The create and import buttons of the profile sidebar, with the create dialog and the hidden
// file input of the import.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { Button, Group, Modal, Text, TextInput } from '@mantine/core';
import { MAX_PROFILE_FILE_CHARS } from '../state';
import { ImportIcon, PlusIcon } from './icons';
import { useMouseState, useReadMouseState, useSettingsTranslation } from './mouseState';
import { showNotice } from './notices';
import { FORBIDDEN_NAME_MESSAGE, MAX_PROFILE_NAME_LENGTH, PROFILE_LIMITS, validateProfileName, type NameCheckResult } from './profileRules';

const NOTICE_MS = 3000;

/** The shown text of a name check: the forbidden-character message stands untranslated. */
export function useNameErrorText(): (result: NameCheckResult) => string {
  const { t } = useSettingsTranslation();
  return (result) => (result === FORBIDDEN_NAME_MESSAGE || result === '' ? result : t(result));
}

function CreateDialog({ opened, onClose }: { opened: boolean; onClose(): void }) {
  const { t } = useSettingsTranslation();
  const read = useReadMouseState();
  const errorText = useNameErrorText();
  const [name, setName] = useState('');
  const [error, setError] = useState('');
  // A fresh field every time the dialog opens; an earlier error text stays until it changes.
  useEffect(() => {
    if (opened) setName('');
  }, [opened]);

  const change = (event: ChangeEvent<HTMLInputElement>) => {
    const value = event.currentTarget.value;
    setName(value);
    setError(errorText(validateProfileName(value, read().profile.profiles)));
  };
  const confirm = () => {
    const { profile, profileIndex } = read();
    const result = validateProfileName(name, profile.profiles);
    if (result) {
      setError(errorText(result));
      return;
    }
    // A list that storage refused is not shown: the dialog stays open with the name typed.
    if (!profile.createProfile(name, profileIndex)) {
      showNotice({ status: 'error', title: t('saveChangesFail'), duration: NOTICE_MS });
      return;
    }
    showNotice({ status: 'success', title: t('createSuccess'), duration: NOTICE_MS });
    setError('');
    onClose();
  };

  return (
    <Modal
      opened={opened}
      onClose={onClose}
      centered
      size={500}
      title={t('createConfigName')}
      classNames={{ content: 'profile-dialog', header: 'profile-dialog-header', title: 'profile-dialog-title' }}
    >
      <Text size="sm" c="dimmed" mb="md">
        {t('createConfigTip')}
      </Text>
      <div className="profile-name-field" data-error={error ? true : undefined}>
        <TextInput
          value={name}
          onChange={change}
          maxLength={MAX_PROFILE_NAME_LENGTH}
          placeholder={t('enterConfigName')}
          aria-label={t('enterConfigName')}
          data-testid="create-profile-name"
        />
        <span className="profile-name-counter">{`${name.length}/${MAX_PROFILE_NAME_LENGTH}`}</span>
      </div>
      <div className="profile-name-error" role="alert">
        {error}
      </div>
      <Group justify="flex-end" gap="sm" mt="lg">
        <Button className="primary-btn" miw={120} h={40} onClick={confirm} data-testid="create-profile-ok">
          {t('ok')}
        </Button>
        <Button variant="default" miw={120} h={40} onClick={onClose}>
          {t('cancel')}
        </Button>
      </Group>
    </Modal>
  );
}

export function ProfileCreateImportBar() {
  const { t } = useSettingsTranslation();
  const read = useReadMouseState();
  const count = useMouseState((s) => s.profile?.profiles.length ?? 0);
  const atLimit = count >= PROFILE_LIMITS.maxProfiles;
  const [creating, setCreating] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const chooseFile = () => {
    if (read().profile.profiles.length < PROFILE_LIMITS.maxProfiles) fileInput.current?.click();
  };
  const importProfile = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    // A file far beyond any profile is not read at all (a character takes at most four bytes).
    if (file.size > 4 * MAX_PROFILE_FILE_CHARS) {
      input.value = '';
      showNotice({ status: 'error', title: t('importFail'), description: t('failTypeError'), duration: NOTICE_MS });
      return;
    }
    const reading = file.text();
    // Emptied right away, so choosing the same file again fires a change.
    input.value = '';
    const text = await reading.catch(() => '');
    if (!text) return;
    const result = read().profile.importProfileFile(file.name, text);
    if (result.ok) {
      // Buttons bound to a macro this library lacks went back to their defaults: said under the success.
      const description = result.macroFallbacks.length > 0 ? t('importMacroMissing') : undefined;
      showNotice({ status: 'success', title: t('importSuccess'), description, duration: NOTICE_MS });
      return;
    }
    const { notice } = result;
    const description = 'description' in notice ? t(notice.description) : undefined;
    showNotice({ status: 'error', title: t(notice.key), description, duration: NOTICE_MS });
  };

  return (
    <div className="profile-bar">
      <Button
        className="primary-btn profile-bar-btn"
        leftSection={<PlusIcon />}
        disabled={atLimit}
        onClick={() => setCreating(true)}
        data-testid="create-profile"
      >
        {t('createConfig')}
      </Button>
      <Button
        variant="default"
        className="profile-import-btn profile-bar-btn"
        leftSection={<ImportIcon />}
        disabled={atLimit}
        onClick={chooseFile}
        data-testid="import-profile"
      >
        {t('import')}
      </Button>
      <input id="import-file" ref={fileInput} type="file" accept=".json" hidden onChange={importProfile} />
      <CreateDialog opened={creating} onClose={() => setCreating(false)} />
    </div>
  );
}
