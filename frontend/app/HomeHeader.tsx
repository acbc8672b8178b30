// The home page's header: the logo, the background menu and the language menu.
import { useEffect, useState } from 'react';
import { Button, Popover, Radio, Stack } from '@mantine/core';
import { LANGUAGES, useAppTranslation } from '../state';
import { getAssetBase } from '../platform';
import { HOME_BACKGROUNDS, type BackgroundOption } from './homeBackgrounds';
import { ChevronDownIcon } from './icons';

export interface HomeHeaderProps {
  currentBg: BackgroundOption;
  onBgChange: (option: BackgroundOption) => void;
}

interface ChoiceMenuProps {
  label: string;
  width?: number;
  value: string;
  options: { value: string; label: string }[];
  onChoose: (value: string) => void;
  testId: string;
}

/** A button with a chevron that opens a single-choice list. */
function ChoiceMenu({ label, width, value, options, onChoose, testId }: ChoiceMenuProps) {
  const [opened, setOpened] = useState(false);
  return (
    <Popover opened={opened} onChange={setOpened} position="bottom-end" offset={6} shadow="md" withinPortal>
      <Popover.Target>
        <Button
          variant="default"
          onClick={() => setOpened((o) => !o)}
          rightSection={<ChevronDownIcon />}
          className="home-menu-button pointer-events-auto"
          style={width ? { width } : undefined}
          data-testid={testId}
          aria-haspopup="listbox"
          aria-expanded={opened}
        >
          {label}
        </Button>
      </Popover.Target>
      <Popover.Dropdown className="home-menu-list" style={{ minWidth: width ?? 120, width }}>
        <Radio.Group
          value={value}
          onChange={(v) => {
            onChoose(v);
            setOpened(false);
          }}
        >
          <Stack gap={10}>
            {options.map((o) => (
              <Radio key={o.value} value={o.value} label={o.label} />
            ))}
          </Stack>
        </Radio.Group>
      </Popover.Dropdown>
    </Popover>
  );
}

export function HomeHeader({ currentBg, onBgChange }: HomeHeaderProps) {
  const { t, lang, changeLanguage } = useAppTranslation('');
  // The language list exists only once the header has mounted; before that the button reads "Language".
  const [mounted, setMounted] = useState(false);
  useEffect(() => setMounted(true), []);

  const backgrounds = HOME_BACKGROUNDS.map((name) => ({ value: name, label: t(`bg_${name}`) }));
  const language = LANGUAGES.find((l) => l.code === lang);

  return (
    <header className="home-header relative z-10 flex items-center justify-between px-8 py-5 pointer-events-none">
      <img src={`${getAssetBase()}logo.png`} alt="logo" style={{ height: 40 }} className="pointer-events-auto" />
      <div className="flex items-center gap-4">
        <ChoiceMenu
          testId="background-menu"
          label={currentBg.label}
          value={currentBg.name}
          options={backgrounds}
          onChoose={(name) => {
            const chosen = backgrounds.find((b) => b.value === name);
            if (chosen) onBgChange({ name: chosen.value, label: chosen.label });
          }}
        />
        {mounted ? (
          <ChoiceMenu
            testId="language-menu"
            label={language?.label ?? lang}
            width={120}
            value={lang}
            options={LANGUAGES.map((l) => ({ value: l.code, label: l.label }))}
            onChoose={(code) => changeLanguage(code)}
          />
        ) : (
          <Button variant="default" style={{ width: 120 }} rightSection={<ChevronDownIcon />} className="home-menu-button pointer-events-auto">
            Language
          </Button>
        )}
      </div>
    </header>
  );
}
