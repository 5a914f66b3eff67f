// The requests the WebAssembly benchmarks time, in Node and in Chromium: a
// mix of the three tabs with sizes, quantities and options that vary, as a
// page sends them one by one.
export function benchRequests() {
    const requests = [];
    for (let i = 0; i < 1000; ++i) {
        const size = String(100 + ((i * 37) % 2900));
        const quantity = String(1 + ((i * 13) % 500));
        const k = Math.floor(i / 3);
        switch (i % 3) {
            case 0:
                requests.push({ tab: 'frame', WidthText: size, HeightText: '400', QuantityText: quantity,
                    FrameMaterial: ['Plastic', 'Silver', 'Gold'][k % 3], Steklo: k % 2 === 0 });
                break;
            case 1:
                requests.push({ tab: 'pocket', WidthText: size, HeightText: '297', QuantityText: quantity,
                    PocketKind: k % 2 ? 'Deep' : 'Flat' });
                break;
            default:
                requests.push({ tab: 'torn', FramesText: String(1 + (k % 50)), QuantityText: quantity,
                    TornFormat: ['A4', 'A3', 'A2'][k % 3], ColourWord: 'синяя' });
        }
    }
    return requests;
}
