// The rows of the profile sidebar: a click on a name switches to that profile; each row's menu
// renames, exports or deletes it (the first row can be neither renamed nor deleted).
import { useEffect, useRef, useState } from 'react';
import { ActionIcon, Button, Group, Menu, Modal, Text, TextInput } from '@mantine/core';
import { profileFileText, saveJsonFile, type Profile } from '../state';
import { MoreIcon } from './icons';
import { useUserText } from '../state';
import { useMouseState, useReadMouseState, useSettingsTranslation, type ReadMouseState } from './mouseState';
import { showNotice } from './notices';
import { useNameErrorText } from './ProfileCreateImportBar';
import { MAX_PROFILE_NAME_LENGTH, profileFileName, renameProfileCheck, restoreLegacyOnboardNames } from './profileRules';

const SHORT_NOTICE_MS = 2000;

/** Makes the row's profile the active one and loads it into the state and the mouse. */
export async function switchProfile(read: ReadMouseState, index: number): Promise<void> {
  const state = read();
  const target = state.profile.profiles[index];
  if (!target || target.active) return;
  state.setProfileIndex(index);
  await state.profile.activeProfile(index);
  // The store hands out a new list on activation; load the profile as it stands now.
  await state.loadCustomProfile(read().profile.profiles[index] ?? target);
}

/**
 * Deletes the row's profile; false, changing nothing, when storage refused the new list. A fire-key macro that only this profile's buttons pointed at goes
 * with it; the mouse then gets the shorter list before the re-pointed table (not awaited).
 */
export function deleteProfile(read: ReadMouseState, index: number): boolean {
  if (!read().profile.delProfile(index)) return false;
  const released = read().macro.dropUnboundFireKeyMacros();
  const mouse = read().connectedMouse;
  if (!released.changed || !mouse) return true;
  mouse
    .setMacro(released.macroList)
    .then(() => mouse.setMouseKeys(released.mouseKeys))
    .catch((error: unknown) => console.error('macro list write after a profile delete failed:', error));
  return true;
}

/** Saves the row's profile as a file named after its shown name; ends quietly on any failure. */
export async function exportProfile(read: ReadMouseState, shownName: (name: string) => string, index: number): Promise<void> {
  const state = read();
  const target = state.profile.profiles[index];
  if (!target) return;
  const display = shownName(target.name);
  await saveJsonFile(profileFileName(display), profileFileText(state.deviceName, target, display)).catch((error: unknown) =>
    console.warn('profile export failed:', error),
  );
}

function RenameDialog({ index, onClose }: { index: number | null; onClose(): void }) {
  const { t } = useSettingsTranslation();
  const read = useReadMouseState();
  const errorText = useNameErrorText();
  const [name, setName] = useState('');
  const [error, setError] = useState('');
  useEffect(() => {
    if (index === null) return;
    setName(read().profile.profiles[index]?.name ?? '');
    setError('');
  }, [index, read]);

  const change = (value: string) => {
    setName(value);
    if (index !== null) setError(errorText(renameProfileCheck(value, read().profile.profiles, index)));
  };
  const confirm = () => {
    if (index === null) return;
    const stored = read().profile.renameProfile(index, name);
    onClose();
    if (stored) showNotice({ status: 'success', title: t('succeededRename'), duration: SHORT_NOTICE_MS });
    else showNotice({ status: 'error', title: t('saveChangesFail'), duration: SHORT_NOTICE_MS });
  };

  return (
    <Modal opened={index !== null} onClose={onClose} centered size="lg" title={t('rename')} classNames={{ body: 'profile-dialog-body' }}>
      <TextInput
        label={t('enterConfigName')}
        placeholder={t('enterConfigName')}
        value={name}
        maxLength={MAX_PROFILE_NAME_LENGTH}
        onChange={(e) => change(e.currentTarget.value)}
        error={error || undefined}
        data-testid="rename-profile-name"
      />
      <Group justify="center" gap="md" mt="xl">
        <Button className="primary-btn" miw={100} disabled={!!error || name === ''} onClick={confirm} data-testid="rename-profile-ok">
          {t('ok')}
        </Button>
        <Button variant="default" miw={100} onClick={onClose}>
          {t('cancel')}
        </Button>
      </Group>
    </Modal>
  );
}

/** A blank between the question and the name when the text ends in a word (the English one ends in a quote). */
const wordGap = (text: string) => (/[\p{L}\p{N}]$/u.test(text) ? ' ' : '');

function DeleteDialog({ index, onClose }: { index: number | null; onClose(): void }) {
  const { t } = useSettingsTranslation();
  const read = useReadMouseState();
  const name = useMouseState((s) => (index === null ? '' : (s.profile.profiles[index]?.name ?? '')));
  const pre = t('sureDelPre');
  const confirm = () => {
    if (index === null) return;
    const stored = deleteProfile(read, index);
    onClose();
    if (stored) showNotice({ status: 'success', title: t('deleteSuccess'), duration: SHORT_NOTICE_MS });
    else showNotice({ status: 'error', title: t('saveChangesFail'), duration: SHORT_NOTICE_MS });
  };
  return (
    <Modal opened={index !== null} onClose={onClose} centered size="lg" title={t('delConfigFile')}>
      <Text ta="center" c="white" py="md">
        {pre}
        {wordGap(pre)}
        <b>{name}</b>
        {t('sureDelAfter')}
      </Text>
      <Group justify="center" gap="md" mt="md">
        <Button color="red" miw={100} onClick={confirm} data-testid="delete-profile-ok">
          {t('delete')}
        </Button>
        <Button variant="default" miw={100} onClick={onClose}>
          {t('cancel')}
        </Button>
      </Group>
    </Modal>
  );
}

interface RowProps {
  profile: Profile;
  index: number;
  busy: boolean;
  onSwitch(index: number): void;
  onRename(index: number): void;
  onExport(index: number): void;
  onDelete(index: number): void;
}

function ProfileRow({ profile, index, busy, onSwitch, onRename, onExport, onDelete }: RowProps) {
  const { t } = useSettingsTranslation();
  const shown = useUserText()(profile.name);
  const first = index === 0;
  return (
    <div className="profile-row" data-active={profile.active || undefined} data-testid="profile-row">
      <div
        className="profile-row-name"
        data-busy={busy || undefined}
        title={shown}
        role="button"
        tabIndex={0}
        onClick={() => onSwitch(index)}
        onKeyDown={(e) => e.key === 'Enter' && onSwitch(index)}
      >
        {shown}
        {busy ? ' loading...' : ''}
      </div>
      <Menu trigger="hover" openDelay={0} closeDelay={150} position="bottom-end" offset={2} width={120} withinPortal>
        <Menu.Target>
          <ActionIcon variant="subtle" color="gray" className="profile-row-more" aria-label="menu" data-testid="profile-menu">
            <MoreIcon />
          </ActionIcon>
        </Menu.Target>
        <Menu.Dropdown className="profile-menu">
          <Menu.Item className="profile-menu-item" disabled={first} onClick={() => onRename(index)}>
            {t('rename')}
          </Menu.Item>
          <Menu.Item className="profile-menu-item" onClick={() => onExport(index)}>
            {t('export')}
          </Menu.Item>
          <Menu.Item className="profile-menu-item" disabled={first} onClick={() => onDelete(index)}>
            {t('delete')}
          </Menu.Item>
        </Menu.Dropdown>
      </Menu>
    </div>
  );
}

export function ProfileList() {
  const { t, i18n } = useSettingsTranslation();
  const read = useReadMouseState();
  const shownName = useUserText();
  const profiles = useMouseState((s) => s.profile?.profiles ?? []);
  const [busy, setBusy] = useState(false);
  const switching = useRef(false);
  const [renaming, setRenaming] = useState<number | null>(null);
  const [deleting, setDeleting] = useState<number | null>(null);

  // Built-in names stored translated by older versions go back to the key, at mount and on a language change.
  const language = i18n.language;
  useEffect(() => {
    const { profile } = read();
    if (profile) profile.setProfiles((list) => restoreLegacyOnboardNames(list));
  }, [language, read]);

  const onSwitch = async (index: number) => {
    if (switching.current) return;
    switching.current = true;
    setBusy(true);
    try {
      await switchProfile(read, index);
    } catch (error) {
      console.warn('profile switch failed:', error);
    } finally {
      switching.current = false;
      setBusy(false);
    }
  };
  const onDelete = (index: number) => {
    if (read().profile.profiles[index]?.active) {
      showNotice({ status: 'error', title: t('noAllowDel'), duration: SHORT_NOTICE_MS });
      return;
    }
    setDeleting(index);
  };

  return (
    <div className="profile-list hover-scrollbar" data-testid="profile-list">
      {profiles.map((profile, index) => (
        <ProfileRow
          key={index}
          profile={profile}
          index={index}
          busy={busy}
          onSwitch={onSwitch}
          onRename={setRenaming}
          onExport={(i) => void exportProfile(read, shownName, i)}
          onDelete={onDelete}
        />
      ))}
      <RenameDialog index={renaming} onClose={() => setRenaming(null)} />
      <DeleteDialog index={deleting} onClose={() => setDeleting(null)} />
    </div>
  );
}
