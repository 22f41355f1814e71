//! What tells directories apart for rule 4, as the macro tells them apart
//! (`Identity` in the macro's `src/embed/disk.h`): the device and inode
//! numbers on Unix; on Windows the volume serial number and file ID of the
//! directory opened with links followed, so that two paths reaching one
//! directory through links, or a link and its target, are one directory to
//! both walks.

use std::fs::Metadata;
use std::io;
use std::path::Path;

#[derive(PartialEq, Eq)]
pub(super) enum Identity {
    #[cfg(unix)]
    Inode(u64, u64),
    /// The volume serial number and the file ID, whose upper 64 bits are
    /// set only where the file system's IDs take 128 (ReFS).
    #[cfg(windows)]
    FileId(u64, u64, u64),
    /// Elsewhere (WASI) the standard library gives no identity of a file:
    /// the path with every link resolved stands in for one.
    #[cfg(not(any(unix, windows)))]
    Resolved(std::path::PathBuf),
}

/// The identity of the directory at `path`, whose status is `status`; an
/// error where the directory cannot be opened to ask it (Windows).
pub(super) fn identity_of(path: &Path, status: &Metadata) -> io::Result<Identity> {
    #[cfg(unix)]
    {
        use std::os::unix::fs::MetadataExt;
        let _ = path;
        Ok(Identity::Inode(status.dev(), status.ino()))
    }
    #[cfg(windows)]
    {
        let _ = status;
        let (volume, low, high) = file_id::of_directory(path)?;
        Ok(Identity::FileId(volume, low, high))
    }
    #[cfg(not(any(unix, windows)))]
    {
        // WASI's C library has no `realpath` for `canonicalize`.
        let _ = status;
        Ok(Identity::Resolved(
            super::resolve::resolve_links(path).unwrap_or_else(|_| path.to_path_buf()),
        ))
    }
}

#[cfg(windows)]
mod file_id {
    //! The two Win32 calls that give a file's ID, declared here: the
    //! standard library's `volume_serial_number` and `file_index` are not
    //! stable, and this crate depends on no bindings.

    use std::ffi::c_void;
    use std::fs::OpenOptions;
    use std::io;
    use std::os::windows::fs::OpenOptionsExt;
    use std::os::windows::io::AsRawHandle;
    use std::path::Path;

    /// `BY_HANDLE_FILE_INFORMATION`; its three times as their halves.
    #[repr(C)]
    #[derive(Default)]
    struct ByHandleFileInformation {
        attributes: u32,
        times: [u32; 6],
        volume_serial_number: u32,
        size_high: u32,
        size_low: u32,
        links: u32,
        index_high: u32,
        index_low: u32,
    }

    /// `FILE_ID_INFO`.
    #[repr(C)]
    #[derive(Default)]
    struct FileIdInfo {
        volume_serial_number: u64,
        file_id: [u8; 16],
    }

    #[link(name = "kernel32")]
    extern "system" {
        fn GetFileInformationByHandle(file: *mut c_void, info: *mut ByHandleFileInformation)
            -> i32;
        fn GetFileInformationByHandleEx(
            file: *mut c_void,
            class: i32,
            info: *mut c_void,
            size: u32,
        ) -> i32;
    }

    const FILE_READ_ATTRIBUTES: u32 = 0x80;
    const FILE_SHARE_ALL: u32 = 0x1 | 0x2 | 0x4;
    /// What lets `CreateFileW` open a directory.
    const FILE_FLAG_BACKUP_SEMANTICS: u32 = 0x0200_0000;
    /// `FileIdInfo` of `FILE_INFO_BY_HANDLE_CLASS`.
    const FILE_ID_INFO_CLASS: i32 = 18;

    /// The volume serial number and the file ID (lower and upper 64 bits)
    /// of the directory at `path`, opened with links followed: its whole
    /// file ID where the file system has one (the 64-bit index alone need
    /// not be unique on ReFS), else the volume serial number and index.
    pub(super) fn of_directory(path: &Path) -> io::Result<(u64, u64, u64)> {
        let dir = OpenOptions::new()
            .access_mode(FILE_READ_ATTRIBUTES)
            .share_mode(FILE_SHARE_ALL)
            .custom_flags(FILE_FLAG_BACKUP_SEMANTICS)
            .open(path)?;
        let handle = dir.as_raw_handle();
        let mut id = FileIdInfo::default();
        // SAFETY: `handle` is open until `dir` drops, and `id` is as large
        // as the size given.
        if unsafe {
            GetFileInformationByHandleEx(
                handle,
                FILE_ID_INFO_CLASS,
                (&mut id as *mut FileIdInfo).cast(),
                std::mem::size_of::<FileIdInfo>() as u32,
            )
        } != 0
        {
            let (low, high) = id.file_id.split_at(8);
            return Ok((
                id.volume_serial_number,
                u64::from_ne_bytes(low.try_into().unwrap()),
                u64::from_ne_bytes(high.try_into().unwrap()),
            ));
        }
        let mut info = ByHandleFileInformation::default();
        // SAFETY: as above, `info` being the structure the call fills.
        if unsafe { GetFileInformationByHandle(handle, &mut info) } == 0 {
            return Err(io::Error::last_os_error());
        }
        let index = (u64::from(info.index_high) << 32) | u64::from(info.index_low);
        Ok((u64::from(info.volume_serial_number), index, 0))
    }
}
