// error.fx: what a material shows when its effect could not be made: a
// magenta and black checker in screen space, 8 pixels a square, unlit and
// drawn over everything at its depth. Where the programs cannot run, plain
// magenta from the fixed function.

vertexshader CheckerVS
{
    void main()
    {
        gl_Position = zrv_WorldViewProjection * vec4(inPosition.xyz, 1.0);
    }
}

pixelshader CheckerPS
{
    out vec4 color;

    void main()
    {
        ivec2 cell = ivec2(floor(gl_FragCoord.xy / 8.0));
        bool magenta = ((cell.x + cell.y) & 1) == 0;
        color = magenta ? vec4(1.0, 0.0, 1.0, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
    }
}

technique Checker
{
    pass P0
    {
        Lighting = false;
        FogEnable = false;
        AlphaBlendEnable = false;
        CullMode = None;
        VertexShader = CheckerVS;
        PixelShader = CheckerPS;
    }
}

technique Magenta
{
    pass P0
    {
        Lighting = false;
        FogEnable = false;
        AlphaBlendEnable = false;
        CullMode = None;
        TextureFactor = 0xFFFF00FF;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = TFactor;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = TFactor;
        ColorOp[1] = Disable;
    }
}
