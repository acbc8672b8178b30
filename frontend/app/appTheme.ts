// The component kit's theme: always dark, the brand, deep-blue and blue colour scales, the
// defaults of the check box, radio and switch in the configurator's blue, and popovers that do not
// lock their side. The component defaults are plain objects named by component (what the
// components' own `extend` returns), so the theme imports no component: the ones only the device
// page uses load with it.
import {
  createTheme,
  type AlertProps,
  type CheckboxProps,
  type CSSVariablesResolver,
  type MantineColorsTuple,
  type PopoverProps,
  type RadioProps,
  type SwitchProps,
} from '@mantine/core';

export const PRIMARY = '#0066FF';
export const PRIMARY_HOVER = '#0052CC';

/** Light to dark, as the kit orders a scale (index 0 is the lightest). */
const brand: MantineColorsTuple = [
  '#f7fafc', '#edf2f7', '#e2e8f0', '#cbd5e0', '#a0aec0',
  '#718096', '#4a5568', '#2d3748', '#1a202c', '#171923',
];

const blue: MantineColorsTuple = [
  '#ebf8ff', '#bee3f8', '#90cdf4', '#63b3ed', '#4299e1',
  PRIMARY, PRIMARY_HOVER, '#2b6cb0', '#2c5282', '#2a4365',
];

// Only the two middle shades of the deep blue are defined; the others repeat their neighbours.
const deepBlue: MantineColorsTuple = [
  '#e6f0ff', '#b3d1ff', '#80b3ff', '#4d94ff', '#1a75ff',
  PRIMARY, PRIMARY_HOVER, PRIMARY_HOVER, PRIMARY_HOVER, PRIMARY_HOVER,
];

/** Text and surface of the kit's components: the light gray 50 on the gray 800, in both modes. */
export const SEMANTIC_TEXT = '#f7fafc';
export const SEMANTIC_BACKGROUND = '#1a202c';

export const appCssVariables: CSSVariablesResolver = () => {
  const vars = { '--mantine-color-text': SEMANTIC_TEXT, '--mantine-color-body': SEMANTIC_BACKGROUND };
  return { variables: {}, light: vars, dark: vars };
};

export const appTheme = createTheme({
  primaryColor: 'blue',
  primaryShade: 5,
  colors: { brand, blue, deepBlue },
  fontFamily: '"Microsoft YaHei", system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif',
  defaultRadius: 'md',
  components: {
    Checkbox: { defaultProps: { color: 'blue', iconColor: '#ffffff' } satisfies Partial<CheckboxProps> },
    Radio: { defaultProps: { color: 'blue', iconColor: '#ffffff' } satisfies Partial<RadioProps> },
    Switch: { defaultProps: { color: 'blue' } satisfies Partial<SwitchProps> },
    Alert: { styles: { title: { fontSize: 14 }, message: { fontSize: 14 } } satisfies AlertProps['styles'] },
    // A popover that keeps its side while open (the kit's default) swaps its positioning steps on
    // every open and close, and each new set holds the one before it with that render's dropdown:
    // every popover, menu and confirm ever opened stayed in memory with its elements. Without the
    // lock the steps stay one set; a popover may then turn to the other side while it is open.
    Popover: { defaultProps: { preventPositionChangeWhenVisible: false } satisfies Partial<PopoverProps> },
  },
});
