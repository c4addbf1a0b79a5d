/*
 * The folder of temporary files and unnamed temporary files.  A folder that
 * another user can change (rename or replace what this process made in it)
 * is never used.
 */
#ifndef KELCORE_ZNPLATFORMTEMPFILES_H
#define KELCORE_ZNPLATFORMTEMPFILES_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Whether `path` names a folder whose entries only this user (and root) can
 * rename or remove: owned by this user or root, and not writable by group
 * or others unless it is sticky.  Symbolic links are followed.
 */
int ZNPlat_FolderIsSafe(const char *path);

/*
 * The temporary folder: $TMPDIR when it is an absolute path of a safe
 * folder, else /tmp when that is safe; null (errno EACCES) when neither is.
 * The answer is getenv's text or a constant: use it before the environment
 * changes.
 */
const char *ZNPlat_TemporaryFolder(void);

/*
 * A new file of the temporary folder without a name (no other process can
 * open it), readable and writable, closed on exec: its descriptor, or -1
 * with errno.
 */
int ZNPlat_OpenTempFile(void);

#ifdef __cplusplus
}
#endif

#endif
