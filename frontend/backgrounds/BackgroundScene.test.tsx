// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { render, waitFor } from '@testing-library/react';
import { BackgroundScene, loadScene, sceneFor } from './BackgroundScene';
import { FireworksBackground } from './FireworksBackground';
import { JellyfishBackground } from './JellyfishBackground';
import { ParticleBackground } from './ParticleBackground';
import { SeaBackground } from './SeaBackground';
import { SnowBackground } from './SnowBackground';
import { StarryBackground } from './StarryBackground';

describe('loadScene', () => {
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
  ])('"%s" shows its scene', async (name, scene) => {
    expect(await loadScene(name)).toBe(scene);
  });

  it('gives the starry sky, the default, without a fetch', () => {
    expect(sceneFor('starry')).toBe(StarryBackground);
    expect(sceneFor('aurora')).toBe(StarryBackground);
    expect(sceneFor('snow')).not.toBe(SnowBackground);
  });
});

describe('BackgroundScene', () => {
  it('a change of name unmounts one scene and mounts the other', async () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { container, rerender, unmount } = render(<BackgroundScene name="snow" />);
    await waitFor(() => expect(container.querySelector('[data-background="snow"] canvas')).not.toBeNull());
    rerender(<BackgroundScene name="jellyfish" />);
    expect(container.querySelector('[data-background="snow"]')).toBeNull();
    await waitFor(() => expect(container.querySelector('[data-background="jellyfish"] canvas')).not.toBeNull());
    expect(container.querySelectorAll('[data-background]')).toHaveLength(1);
    // Back to a scene already loaded: it shows in the same render, without waiting.
    rerender(<BackgroundScene name="snow" />);
    expect(container.querySelector('[data-background="jellyfish"]')).toBeNull();
    expect(container.querySelector('[data-background="snow"] canvas')).not.toBeNull();
    unmount();
  });
});
