/**
 * WebKitGTK's media element cannot load the app's own scheme, so an app file reaches an element
 * as a `blob:` address of its fetched bytes. The caller revokes it (URL.revokeObjectURL) when done.
 */
export async function appFileMediaUrl(
  path: string,
  fetchFile: (path: string) => Promise<Response> = (p) => fetch(p),
): Promise<string> {
  const response = await fetchFile(path);
  if (!response.ok) throw new Error(`Unable to load "${path}" (${response.status})`);
  return URL.createObjectURL(await response.blob());
}
