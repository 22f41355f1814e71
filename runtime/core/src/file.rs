//! Embedded files.

use core::fmt;

use crate::mime::mime_type_of;
use crate::name::{extension_of, name_of};

/// A file embedded in a tree: its path and its bytes.
///
/// `File` only borrows both, so it is `Copy`; its `Debug` form shows the path and the
/// length rather than the contents.
///
/// ```
/// use trove::File;
///
/// static README: File = File::new("docs/README.md", b"# Hello\n");
/// assert_eq!(README.path(), "docs/README.md");
/// assert_eq!(README.contents(), b"# Hello\n");
/// assert_eq!(format!("{README:?}"), r#"File { path: "docs/README.md", len: 8 }"#);
/// ```
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub struct File<'a> {
    pub(crate) path: &'a str,
    contents: &'a [u8],
}

impl<'a> File<'a> {
    /// Makes a file entry; `path` is relative to the root of the tree.
    ///
    /// `trove!` calls this with the bytes of `include_bytes!` or of a byte-string
    /// literal; both coerce to `&[u8]`.
    ///
    /// ```
    /// use trove::File;
    ///
    /// const LOGO: File = File::new("img/logo.svg", b"<svg/>");
    /// assert_eq!(LOGO.contents().len(), 6);
    /// ```
    pub const fn new(path: &'a str, contents: &'a [u8]) -> File<'a> {
        File { path, contents }
    }

    /// The file's path relative to the root of the tree, `/`-separated.
    ///
    /// ```
    /// let file = trove::File::new("css/site.css", b"");
    /// assert_eq!(file.path(), "css/site.css");
    /// ```
    pub const fn path(&self) -> &'a str {
        self.path
    }

    /// The file's own name: the last component of its path.
    ///
    /// ```
    /// assert_eq!(trove::File::new("css/site.css", b"").name(), "site.css");
    /// assert_eq!(trove::File::new(".env", b"").name(), ".env");
    /// ```
    pub const fn name(&self) -> &'a str {
        name_of(self.path)
    }

    /// What follows the last `.` of the file's [`name`](File::name), or `None` when the
    /// name has no `.` or only a leading one (`.htaccess`). `a.tar.gz` has the
    /// extension `gz`; `notes.` has an empty one.
    ///
    /// ```
    /// use trove::File;
    ///
    /// assert_eq!(File::new("dist/app.tar.gz", b"").extension(), Some("gz"));
    /// assert_eq!(File::new("v1.2/Makefile", b"").extension(), None);
    /// assert_eq!(File::new(".htaccess", b"").extension(), None);
    /// ```
    pub const fn extension(&self) -> Option<&'a str> {
        extension_of(self.name())
    }

    /// The content type to serve the file as, from its [`extension`](File::extension)
    /// with ASCII case ignored, or `application/octet-stream` for none or an unknown one.
    ///
    /// The table covers what web sites serve, with the types of the IANA registry
    /// and the WHATWG standards: markup (HTML, XHTML), style sheets, scripts and source
    /// maps, JSON and JSON-LD, XML, RSS and Atom, text, Markdown, CSV, YAML, TOML,
    /// WebVTT captions, iCalendar, images (PNG, APNG, JPEG, GIF, WebP, AVIF, JPEG XL,
    /// SVG, ICO, BMP, TIFF), fonts (WOFF, WOFF2, TTF, OTF, EOT), WebAssembly, PDF,
    /// EPUB, audio and video (MP4, WebM, Ogg, QuickTime, MP3, M4A, AAC, Opus, WAV,
    /// FLAC, HLS and DASH playlists) and archives (zip, tar, gzip, bzip2, xz, zstd,
    /// 7z, RAR). Types under `text/` end in
    /// `; charset=utf-8`. Only the last extension counts: `a.tar.gz` is
    /// `application/gzip`.
    ///
    /// ```
    /// use trove::File;
    ///
    /// assert_eq!(File::new("index.HTML", b"").mime_type(), "text/html; charset=utf-8");
    /// assert_eq!(File::new("fonts/a.woff2", b"").mime_type(), "font/woff2");
    /// assert_eq!(File::new("captions/en.vtt", b"").mime_type(), "text/vtt; charset=utf-8");
    /// assert_eq!(File::new("LICENSE", b"").mime_type(), "application/octet-stream");
    /// ```
    pub fn mime_type(&self) -> &'static str {
        mime_type_of(self.extension())
    }

    /// The file's bytes.
    ///
    /// ```
    /// let file = trove::File::new("data.bin", &[0, 159, 146, 150]);
    /// assert_eq!(file.contents(), [0, 159, 146, 150]);
    /// ```
    pub const fn contents(&self) -> &'a [u8] {
        self.contents
    }

    /// The file's bytes as text, or `None` when they are not valid UTF-8.
    ///
    /// ```
    /// assert_eq!(trove::File::new("a.txt", b"hi\n").text(), Some("hi\n"));
    /// assert_eq!(trove::File::new("a.bin", b"\xff").text(), None);
    /// ```
    pub const fn text(&self) -> Option<&'a str> {
        match core::str::from_utf8(self.contents) {
            Ok(text) => Some(text),
            Err(_) => None,
        }
    }
}

impl fmt::Debug for File<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("File")
            .field("path", &self.path)
            .field("len", &self.contents.len())
            .finish()
    }
}
