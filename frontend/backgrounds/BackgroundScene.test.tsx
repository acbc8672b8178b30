// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { render } from '@testing-library/react';
import { BackgroundScene, sceneFor } from './BackgroundScene';
import { FireworksBackground } from './FireworksBackground';
import { JellyfishBackground } from './JellyfishBackground';
import { ParticleBackground } from './ParticleBackground';
import { SeaBackground } from './SeaBackground';
import { SnowBackground } from './SnowBackground';
import { StarryBackground } from './StarryBackground';

describe('sceneFor', () => {
  it.each([
    ['starry', StarryBackground],
    ['jellyfish', JellyfishBackground],
    ['sea', SeaBackground],
    ['fireworks', FireworksBackground],
    ['particle', ParticleBackground],
    ['snow', SnowBackground],
    ['aurora', StarryBackground],
    ['', StarryBackground],
    ['constructor', StarryBackground],
  ])('"%s" shows its scene', (name, scene) => {
    expect(sceneFor(name)).toBe(scene);
  });
});

describe('BackgroundScene', () => {
  it('a change of name unmounts one scene and mounts the other', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { container, rerender, unmount } = render(<BackgroundScene name="snow" />);
    const snow = container.querySelector('[data-background="snow"]');
    expect(snow?.querySelector('canvas')).not.toBeNull();
    rerender(<BackgroundScene name="jellyfish" />);
    expect(container.querySelector('[data-background="snow"]')).toBeNull();
    expect(container.querySelectorAll('[data-background]')).toHaveLength(1);
    expect(container.querySelector('[data-background="jellyfish"] canvas')).not.toBeNull();
    unmount();
  });
});
