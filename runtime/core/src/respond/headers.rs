//! How a responder reads the header fields of a request, from whatever type the
//! server keeps them in.

/// The header fields of a request, as a server holds them.
///
/// A field may arrive on several lines; each is visited, in the order received, and
/// the responder joins list-valued ones (`If-None-Match`, `Accept-Encoding`) into one
/// list, as HTTP says to.
///
/// Slices of name and value pairs implement it, and so does any closure of the same
/// shape as [`for_each_value`](RequestHeaders::for_each_value):
///
/// ```
/// use trove::respond::RequestHeaders;
///
/// let headers = [("Host", "example.com"), ("if-none-match", "\"a\""), ("If-None-Match", "\"b\"")];
/// let mut values = Vec::new();
/// headers.for_each_value("if-none-match", &mut |value| values.push(value.to_vec()));
/// assert_eq!(values, [b"\"a\"".to_vec(), b"\"b\"".to_vec()]);
/// ```
///
/// A closure adapts a server's own header map, here a `HashMap` of lists:
///
/// ```
/// use std::collections::HashMap;
/// use trove::respond::Responder;
///
/// static TREE: trove::Dir = trove::Dir::new("", &[trove::DirEntry::File(trove::File::new("a.txt", b"a"))]);
/// let responder = Responder::new(&TREE);
/// let map: HashMap<String, Vec<Vec<u8>>> = HashMap::from([("range".into(), vec![b"bytes=0-0".to_vec()])]);
/// let headers = |name: &str, visit: &mut dyn FnMut(&[u8])| {
///     map.get(name).into_iter().flatten().for_each(|value| visit(value));
/// };
/// assert_eq!(responder.respond("GET", b"/a.txt", &headers).status(), 206);
/// ```
pub trait RequestHeaders {
    /// Calls `visit` with the value of every line of the field `name`, which is given
    /// in lower case and matched without regard to ASCII case.
    fn for_each_value(&self, name: &str, visit: &mut dyn FnMut(&[u8]));
}

impl<N: AsRef<[u8]>, V: AsRef<[u8]>> RequestHeaders for [(N, V)] {
    fn for_each_value(&self, name: &str, visit: &mut dyn FnMut(&[u8])) {
        for (known, value) in self {
            if known.as_ref().eq_ignore_ascii_case(name.as_bytes()) {
                visit(value.as_ref());
            }
        }
    }
}

impl<N: AsRef<[u8]>, V: AsRef<[u8]>, const COUNT: usize> RequestHeaders for [(N, V); COUNT] {
    fn for_each_value(&self, name: &str, visit: &mut dyn FnMut(&[u8])) {
        self.as_slice().for_each_value(name, visit);
    }
}

impl<F: Fn(&str, &mut dyn FnMut(&[u8]))> RequestHeaders for F {
    fn for_each_value(&self, name: &str, visit: &mut dyn FnMut(&[u8])) {
        self(name, visit);
    }
}

/// Calls `each` with every line of the field `name` and tells how many there were.
pub(crate) fn each_line<H: RequestHeaders + ?Sized>(
    headers: &H,
    name: &str,
    mut each: impl FnMut(&[u8]),
) -> usize {
    let mut lines = 0;
    headers.for_each_value(name, &mut |value| {
        lines += 1;
        each(value);
    });
    lines
}

/// No header fields at all.
impl RequestHeaders for () {
    fn for_each_value(&self, _: &str, _: &mut dyn FnMut(&[u8])) {}
}
