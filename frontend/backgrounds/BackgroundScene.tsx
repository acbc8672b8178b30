// Picks the scene component of a background name; any unknown name shows the starry sky.
// Changing the name unmounts one scene and mounts the other. The starry sky, the default, comes
// with the page; each other scene is a file of its own, fetched when it is first shown (the
// window shows no scene for the moment it takes).
import { Suspense, type ComponentType } from 'react';
import { lazyPart, type LazyPart } from '../app/lazyPart';
import { StarryBackground } from './StarryBackground';

const LAZY_SCENES: Record<string, LazyPart> = {
  jellyfish: lazyPart(() => import('./JellyfishBackground').then((m) => m.JellyfishBackground)),
  sea: lazyPart(() => import('./SeaBackground').then((m) => m.SeaBackground)),
  fireworks: lazyPart(() => import('./FireworksBackground').then((m) => m.FireworksBackground)),
  particle: lazyPart(() => import('./ParticleBackground').then((m) => m.ParticleBackground)),
  snow: lazyPart(() => import('./SnowBackground').then((m) => m.SnowBackground)),
};

/** The component that shows a background (for the five fetched ones, the wrapper that fetches it). */
export function sceneFor(name: string): ComponentType {
  return Object.hasOwn(LAZY_SCENES, name) ? LAZY_SCENES[name] : StarryBackground;
}

/** The scene component of a background once its file is loaded; starts the fetch if needed. */
export function loadScene(name: string): Promise<ComponentType> {
  return Object.hasOwn(LAZY_SCENES, name) ? LAZY_SCENES[name].preload() : Promise.resolve(StarryBackground);
}

export function BackgroundScene({ name }: { name: string }) {
  const Scene = sceneFor(name);
  // Keyed by name so a change of background always restarts the scene.
  return (
    <Suspense fallback={null}>
      <Scene key={name} />
    </Suspense>
  );
}
