// Picks the scene component of a background name. Names without a scene of their own yet, and
// any unknown name, show the starry sky. Changing the name unmounts one scene and mounts the other.
import type { ComponentType } from 'react';
import { StarryBackground } from './StarryBackground';

const SCENES: Record<string, ComponentType> = {
  starry: StarryBackground,
};

export function sceneFor(name: string): ComponentType {
  return SCENES[name] ?? StarryBackground;
}

export function BackgroundScene({ name }: { name: string }) {
  const Scene = sceneFor(name);
  // Keyed by name so a change of background always restarts the scene.
  return <Scene key={name} />;
}
