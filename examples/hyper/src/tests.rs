//! The glue hands hyper the tree's own bytes: each body is the embedded file, or a
//! slice of it, never a copy. (Built with `trove/live`, the bodies are the files on
//! disk, copied, and pages carry their script: there is nothing of this to check.)

use hyper::body::HttpBody;

use super::*;

#[tokio::test]
async fn bodies_are_the_embedded_bytes() {
    if SITE.is_live() {
        return;
    }
    let snapshot = SITE.snapshot().unwrap();
    let contents = |path| snapshot.dir().file(path).unwrap().contents();
    let (page, script) = (contents("index.html"), contents("js/app.js"));
    let cases: [(&str, _, &[u8]); 3] = [
        ("a file", Request::get("/js/app.js"), script),
        (
            "a range",
            Request::get("/js/app.js").header("Range", "bytes=4-9"),
            &script[4..10],
        ),
        (
            "a browser's navigation to a client-side route",
            Request::get("/settings/profile").header("Sec-Fetch-Dest", "document"),
            page,
        ),
    ];
    for (what, request, expected) in cases {
        let response = answer(request.body(Body::empty()).unwrap()).await.unwrap();
        let mut body = response.into_body();
        let chunk = body.data().await.unwrap().unwrap();
        assert!(body.data().await.is_none(), "{what}: more than one piece");
        assert_eq!(&chunk[..], expected, "{what}");
        assert_eq!(chunk.as_ptr(), expected.as_ptr(), "{what}: a copy");
    }
}
